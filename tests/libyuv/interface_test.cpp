// libyuv's data as this program, a libyuv client linked against libzevcam.so and no libyuv, sees
// it: one object for the library and its clients. The checks read libzevcam.so's own dynamic
// symbols, relocations and dynamic section, and compare the addresses the library's GOT holds at
// run time with the ones this program uses.

#include <dlfcn.h>
#include <elf.h>
#include <libyuv.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// <libyuv/cpu_id.h> declares it inside its inline functions only.
namespace libyuv {
extern "C" int cpu_info_;
}  // namespace libyuv

namespace zevcam::test {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kGlobDat = R_X86_64_GLOB_DAT;
constexpr uint32_t kAbsolute64 = R_X86_64_64;
constexpr uint32_t kRelative = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
constexpr uint32_t kGlobDat = R_AARCH64_GLOB_DAT;
constexpr uint32_t kAbsolute64 = R_AARCH64_ABS64;
constexpr uint32_t kRelative = R_AARCH64_RELATIVE;
#else
#error "relocation types of this architecture are not known here"
#endif

// A loaded shared object: where it is mapped and the file it came from.
struct LoadedObject {
    std::string path;
    uintptr_t base = 0;
};

std::vector<LoadedObject> loadedObjects() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            static_cast<std::vector<LoadedObject>*>(out)->push_back(
                {info->dlpi_name != nullptr ? info->dlpi_name : "", info->dlpi_addr});
            return 0;
        },
        &objects);
    return objects;
}

LoadedObject libzevcam() {
    for (const LoadedObject& object : loadedObjects()) {
        const std::string suffix = "/libzevcam.so";
        if (object.path.size() >= suffix.size() &&
            object.path.compare(object.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return object;
        }
    }
    ADD_FAILURE() << "libzevcam.so is not loaded";
    return {};
}

// The parts of a 64-bit ELF shared object these tests read, from its file.
class SharedObjectFile {
public:
    struct Symbol {
        ElfW(Addr) value;
        ElfW(Xword) size;
        unsigned char type;
        unsigned char binding;
        unsigned char visibility;
        bool defined;
    };
    struct Relocation {
        ElfW(Addr) offset;
        uint32_t type;
        std::string symbol;  // empty for none
        ElfW(Sxword) addend;
    };

    explicit SharedObjectFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (bytes_.size() < sizeof(ElfW(Ehdr))) return;
        ElfW(Ehdr) header;
        std::memcpy(&header, bytes_.data(), sizeof(header));
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
            header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(ElfW(Shdr)) ||
            !inside(header.e_shoff, ElfW(Xword){header.e_shnum} * sizeof(ElfW(Shdr)))) {
            return;
        }
        sections_.resize(header.e_shnum);
        std::memcpy(sections_.data(), bytes_.data() + header.e_shoff,
                    sections_.size() * sizeof(ElfW(Shdr)));
        for (const ElfW(Shdr) & section : sections_) {
            if (!inside(section.sh_offset, section.sh_type == SHT_NOBITS ? 0 : section.sh_size)) {
                return;
            }
        }
        readSymbols();
        readRelocations();
        readDynamic();
        ok_ = true;
    }

    bool ok() const { return ok_; }
    const std::map<std::string, Symbol>& dynamicSymbols() const { return symbols_; }
    const std::vector<Relocation>& relocations() const { return relocations_; }
    const std::vector<ElfW(Dyn)>& dynamicSection() const { return dynamic_; }

private:
    bool inside(ElfW(Off) offset, ElfW(Xword) size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }

    template <typename Entry>
    std::vector<Entry> entries(const ElfW(Shdr) & section) const {
        std::vector<Entry> out(section.sh_size / sizeof(Entry));
        std::memcpy(out.data(), bytes_.data() + section.sh_offset, out.size() * sizeof(Entry));
        return out;
    }

    std::string string(const ElfW(Shdr) & table, ElfW(Word) offset) const {
        if (offset >= table.sh_size) return "";
        const char* start = bytes_.data() + table.sh_offset + offset;
        return std::string(start, strnlen(start, table.sh_size - offset));
    }

    void readSymbols() {
        for (size_t i = 0; i < sections_.size(); ++i) {
            const ElfW(Shdr)& section = sections_[i];
            if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections_.size()) continue;
            dynsymIndex_ = i;
            const ElfW(Shdr)& names = sections_[section.sh_link];
            for (const ElfW(Sym) & symbol : entries<ElfW(Sym)>(section)) {
                dynsymNames_.push_back(string(names, symbol.st_name));
                symbols_[dynsymNames_.back()] =
                    Symbol{symbol.st_value,
                           symbol.st_size,
                           static_cast<unsigned char>(ELF64_ST_TYPE(symbol.st_info)),
                           static_cast<unsigned char>(ELF64_ST_BIND(symbol.st_info)),
                           static_cast<unsigned char>(ELF64_ST_VISIBILITY(symbol.st_other)),
                           symbol.st_shndx != SHN_UNDEF};
            }
        }
    }

    void readRelocations() {
        for (const ElfW(Shdr) & section : sections_) {
            if (section.sh_type != SHT_RELA || section.sh_link != dynsymIndex_) continue;
            for (const ElfW(Rela) & rela : entries<ElfW(Rela)>(section)) {
                const size_t symbol = ELF64_R_SYM(rela.r_info);
                relocations_.push_back(Relocation{
                    rela.r_offset, static_cast<uint32_t>(ELF64_R_TYPE(rela.r_info)),
                    symbol < dynsymNames_.size() ? dynsymNames_[symbol] : "", rela.r_addend});
            }
        }
    }

    void readDynamic() {
        for (const ElfW(Shdr) & section : sections_) {
            if (section.sh_type == SHT_DYNAMIC) dynamic_ = entries<ElfW(Dyn)>(section);
        }
    }

    std::vector<char> bytes_;
    std::vector<ElfW(Shdr)> sections_;
    size_t dynsymIndex_ = SIZE_MAX;
    std::vector<std::string> dynsymNames_;
    std::map<std::string, Symbol> symbols_;
    std::vector<Relocation> relocations_;
    std::vector<ElfW(Dyn)> dynamic_;
    bool ok_ = false;
};

struct DataObject {
    const char* name;
    const void* address;  // as this program sees it
    size_t size;
};

// libyuv's public data: the colour-matrix tables, cpu_info_, the table of <libyuv/row.h> and the
// decoder's static data members.
const DataObject kData[] = {
    {"kYuvI601Constants", &libyuv::kYuvI601Constants, sizeof(libyuv::YuvConstants)},
    {"kYuvJPEGConstants", &libyuv::kYuvJPEGConstants, sizeof(libyuv::YuvConstants)},
    {"kYuvH709Constants", &libyuv::kYuvH709Constants, sizeof(libyuv::YuvConstants)},
    {"kYuvF709Constants", &libyuv::kYuvF709Constants, sizeof(libyuv::YuvConstants)},
    {"kYuv2020Constants", &libyuv::kYuv2020Constants, sizeof(libyuv::YuvConstants)},
    {"kYuvV2020Constants", &libyuv::kYuvV2020Constants, sizeof(libyuv::YuvConstants)},
    {"kYvuI601Constants", &libyuv::kYvuI601Constants, sizeof(libyuv::YuvConstants)},
    {"kYvuJPEGConstants", &libyuv::kYvuJPEGConstants, sizeof(libyuv::YuvConstants)},
    {"kYvuH709Constants", &libyuv::kYvuH709Constants, sizeof(libyuv::YuvConstants)},
    {"kYvuF709Constants", &libyuv::kYvuF709Constants, sizeof(libyuv::YuvConstants)},
    {"kYvu2020Constants", &libyuv::kYvu2020Constants, sizeof(libyuv::YuvConstants)},
    {"kYvuV2020Constants", &libyuv::kYvuV2020Constants, sizeof(libyuv::YuvConstants)},
    {"cpu_info_", &libyuv::cpu_info_, sizeof(libyuv::cpu_info_)},
    {"fixed_invtbl8", &libyuv::fixed_invtbl8, sizeof(libyuv::fixed_invtbl8)},
    {"_ZN6libyuv12MJpegDecoder18kColorSpaceUnknownE", &libyuv::MJpegDecoder::kColorSpaceUnknown,
     sizeof(int)},
    {"_ZN6libyuv12MJpegDecoder20kColorSpaceGrayscaleE", &libyuv::MJpegDecoder::kColorSpaceGrayscale,
     sizeof(int)},
    {"_ZN6libyuv12MJpegDecoder14kColorSpaceRgbE", &libyuv::MJpegDecoder::kColorSpaceRgb,
     sizeof(int)},
    {"_ZN6libyuv12MJpegDecoder16kColorSpaceYCbCrE", &libyuv::MJpegDecoder::kColorSpaceYCbCr,
     sizeof(int)},
    {"_ZN6libyuv12MJpegDecoder15kColorSpaceCMYKE", &libyuv::MJpegDecoder::kColorSpaceCMYK,
     sizeof(int)},
    {"_ZN6libyuv12MJpegDecoder15kColorSpaceYCCKE", &libyuv::MJpegDecoder::kColorSpaceYCCK,
     sizeof(int)},
};

// Catches a libyuv reached through another library than libzevcam.so (a libyuv.so pulled in by a
// dependency), which would make every other check here vacuous.
TEST(LibyuvInterfaceTest, LibyuvComesFromLibzevcamAlone) {
    for (const LoadedObject& object : loadedObjects()) {
        const std::string file = object.path.substr(object.path.rfind('/') + 1);
        EXPECT_NE(0u, file.rfind("libyuv", 0)) << object.path;
    }
    Dl_info info{};
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&libyuv::MJpegDecoder::JpegSubsamplingTypeHelper),
                        &info));
    EXPECT_NE(std::string::npos, std::string(info.dli_fname).find("libzevcam.so")) << info.dli_fname;
}

// Catches -Bsymbolic (or -z symbolic) on the library: it would bind the library's references to
// its own definitions, so a client's copy of libyuv's data (and a plug-in's copy of the
// framework's) would be a second object.
TEST(LibyuvInterfaceTest, LibraryIsNotSymbolic) {
    const SharedObjectFile file(libzevcam().path);
    ASSERT_TRUE(file.ok());
    ASSERT_FALSE(file.dynamicSection().empty());
    for (const ElfW(Dyn) & entry : file.dynamicSection()) {
        EXPECT_NE(DT_SYMBOLIC, entry.d_tag);
        if (entry.d_tag == DT_FLAGS) {
            EXPECT_EQ(0u, entry.d_un.d_val & DF_SYMBOLIC);
        }
    }
}

// Catches data bound inside the library (protected or hidden visibility, a version script that
// localises it, position-dependent code reaching it PC-relative): the library would use its own
// object while this program uses its copy. Every GOT entry and absolute pointer of the library
// that refers to the data must hold this program's address at run time, and no pointer may be
// relocated to the library's own definition.
TEST(LibyuvInterfaceTest, DataIsOneObjectForLibraryAndClient) {
    const LoadedObject library = libzevcam();
    const SharedObjectFile file(library.path);
    ASSERT_TRUE(file.ok());
    std::map<std::string, int> references;
    for (const DataObject& data : kData) {
        SCOPED_TRACE(data.name);
        const auto it = file.dynamicSymbols().find(data.name);
        ASSERT_NE(file.dynamicSymbols().end(), it);
        const SharedObjectFile::Symbol& symbol = it->second;
        EXPECT_TRUE(symbol.defined);
        EXPECT_EQ(STT_OBJECT, symbol.type);
        EXPECT_EQ(STB_GLOBAL, symbol.binding);
        EXPECT_EQ(STV_DEFAULT, symbol.visibility);
        EXPECT_EQ(data.size, symbol.size);  // a copy relocation copies this many bytes
        EXPECT_EQ(data.address, dlsym(RTLD_DEFAULT, data.name));

        for (const SharedObjectFile::Relocation& relocation : file.relocations()) {
            if (relocation.symbol == data.name &&
                (relocation.type == kGlobDat || relocation.type == kAbsolute64)) {
                ++references[data.name];
                const auto* slot =
                    reinterpret_cast<const uintptr_t*>(library.base + relocation.offset);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(data.address), *slot - relocation.addend)
                    << "relocation at 0x" << std::hex << relocation.offset;
            }
            if (relocation.type == kRelative) {
                const auto target = static_cast<ElfW(Addr)>(relocation.addend);
                EXPECT_FALSE(target >= symbol.value && target < symbol.value + symbol.size)
                    << "pointer at 0x" << std::hex << relocation.offset
                    << " bound to the library's own definition";
            }
        }
    }
    // libyuv's own code uses these; without references the checks above would prove nothing.
    for (const char* used : {"cpu_info_", "kYuvI601Constants", "kYuvJPEGConstants",
                             "kYuvH709Constants", "_ZN6libyuv12MJpegDecoder16kColorSpaceYCbCrE"}) {
        EXPECT_LT(0, references[used]) << used;
    }
}

// Catches two cpu_info_ objects: MaskCpuFlags and the automatic detection run in the library and
// store there, the inline TestCpuFlag and the reads of cpu_info_ below are this program's code.
TEST(LibyuvInterfaceTest, InlineTestCpuFlagSeesTheLibrarysStores) {
    struct Row {
        const char* name;
        int mask;
    };
    const Row rows[] = {
        {"C only", libyuv::kCpuInitialized},
        {"no AVX2", ~libyuv::kCpuHasAVX2},
        {"all", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int set = libyuv::MaskCpuFlags(row.mask);
        EXPECT_EQ(set, libyuv::cpu_info_);
        for (unsigned bit = 1; bit != 0; bit <<= 1) {
            const int flag = static_cast<int>(bit);
            EXPECT_EQ(set & flag, libyuv::TestCpuFlag(flag)) << "flag 0x" << std::hex << bit;
        }
    }
    // Cleared here, the flags are detected again by the library on the next test.
    libyuv::SetCpuFlags(0);
    const int detected = libyuv::TestCpuFlag(-1);
    EXPECT_NE(0, detected & libyuv::kCpuInitialized);
    EXPECT_EQ(detected, libyuv::cpu_info_);
    EXPECT_EQ(detected, libyuv::MaskCpuFlags(-1));
}

}  // namespace
}  // namespace zevcam::test
