#include "plugins/elf_check.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

namespace zevcam::tool {
namespace {

// Android's packed relocation sections (SHT_ANDROID_REL, SHT_ANDROID_RELA), which lld writes for
// --pack-dyn-relocs=android and the platform's build uses.
constexpr GElf_Word kShtAndroidRel = 0x60000001;
constexpr GElf_Word kShtAndroidRela = 0x60000002;

constexpr std::array<const char*, 12> kFamilies = {"Fb",       "Portrait", "Ldc", "Filter",
                                                   "Mfnr",     "Hdr",      "Sn",  "Eis",
                                                   "Panorama", "Classify", "Dd",  "Sat"};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor() {
        if (mFd >= 0) close(mFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

std::string libelfError() {
    const char* message = elf_errmsg(-1);
    return message != nullptr ? message : "unknown libelf error";
}

std::vector<ElfSymbol> readSymbols(Elf* elf, Elf_Scn* section, const GElf_Shdr& header) {
    std::vector<ElfSymbol> symbols;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (data == nullptr || header.sh_entsize == 0) return symbols;
    const size_t count = header.sh_size / header.sh_entsize;
    symbols.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        GElf_Sym symbol;
        if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) break;
        const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
        ElfSymbol entry;
        entry.name = name != nullptr ? name : "";
        entry.binding = GELF_ST_BIND(symbol.st_info);
        entry.type = GELF_ST_TYPE(symbol.st_info);
        entry.visibility = GELF_ST_VISIBILITY(symbol.st_other);
        entry.defined = symbol.st_shndx != SHN_UNDEF;
        entry.value = symbol.st_value;
        entry.size = symbol.st_size;
        symbols.push_back(std::move(entry));
    }
    return symbols;
}

// Reads one signed LEB128 number; false at the end of the data or on an overlong number.
bool readSleb128(const unsigned char*& cursor, const unsigned char* end, int64_t& value) {
    uint64_t result = 0;
    unsigned shift = 0;
    unsigned char byte = 0;
    do {
        if (cursor == end || shift >= 64) return false;
        byte = *cursor++;
        result |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
    } while ((byte & 0x80) != 0);
    if (shift < 64 && (byte & 0x40) != 0) result |= ~uint64_t{0} << shift;
    value = static_cast<int64_t>(result);
    return true;
}

// Collects the symbol indices of an Android packed ("APS2") relocation section: groups of
// relocations that share their offset step, info or addend, all numbers signed LEB128.
bool readPackedRelocationSymbols(const Elf_Data* data, bool elf64, bool hasAddends,
                                 std::set<size_t>& indices) {
    constexpr int64_t kGroupedByInfo = 1;
    constexpr int64_t kGroupedByOffsetDelta = 2;
    constexpr int64_t kGroupedByAddend = 4;
    constexpr int64_t kGroupHasAddend = 8;
    const auto* cursor = static_cast<const unsigned char*>(data->d_buf);
    const unsigned char* end = cursor + data->d_size;
    if (data->d_size < 4 || std::memcmp(cursor, "APS2", 4) != 0) return false;
    cursor += 4;
    int64_t count = 0, offset = 0;
    if (!readSleb128(cursor, end, count) || !readSleb128(cursor, end, offset)) return false;
    int64_t info = 0, ignored = 0;
    for (int64_t done = 0; done < count;) {
        int64_t groupSize = 0, flags = 0;
        if (!readSleb128(cursor, end, groupSize) || !readSleb128(cursor, end, flags)) return false;
        if (groupSize <= 0 || groupSize > count - done) return false;
        if ((flags & kGroupedByOffsetDelta) != 0 && !readSleb128(cursor, end, ignored))
            return false;
        if ((flags & kGroupedByInfo) != 0 && !readSleb128(cursor, end, info)) return false;
        const bool addendPerEntry =
            hasAddends && (flags & kGroupHasAddend) != 0 && (flags & kGroupedByAddend) == 0;
        if (hasAddends && (flags & kGroupHasAddend) != 0 && (flags & kGroupedByAddend) != 0 &&
            !readSleb128(cursor, end, ignored)) {
            return false;
        }
        for (int64_t i = 0; i < groupSize; ++i) {
            if ((flags & kGroupedByOffsetDelta) == 0 && !readSleb128(cursor, end, ignored)) {
                return false;
            }
            if ((flags & kGroupedByInfo) == 0 && !readSleb128(cursor, end, info)) return false;
            if (addendPerEntry && !readSleb128(cursor, end, ignored)) return false;
            const auto rawInfo = static_cast<uint64_t>(info);
            const size_t symbol = elf64 ? rawInfo >> 32 : (rawInfo & 0xffffffffu) >> 8;
            if (symbol != 0) indices.insert(symbol);
        }
        done += groupSize;
    }
    return true;
}

// Symbol indices referred to by an ordinary REL or RELA section.
void readRelocationSymbols(Elf_Data* data, const GElf_Shdr& header, std::set<size_t>& indices) {
    if (header.sh_entsize == 0) return;
    const size_t count = header.sh_size / header.sh_entsize;
    for (size_t i = 0; i < count; ++i) {
        GElf_Xword info = 0;
        if (header.sh_type == SHT_RELA) {
            GElf_Rela rela;
            if (gelf_getrela(data, static_cast<int>(i), &rela) == nullptr) break;
            info = rela.r_info;
        } else {
            GElf_Rel rel;
            if (gelf_getrel(data, static_cast<int>(i), &rel) == nullptr) break;
            info = rel.r_info;
        }
        if (const size_t symbol = GELF_R_SYM(info); symbol != 0) indices.insert(symbol);
    }
}

void readDynamic(Elf* elf, Elf_Scn* section, const GElf_Shdr& header, ElfImage& image) {
    Elf_Data* data = elf_getdata(section, nullptr);
    if (data == nullptr || header.sh_entsize == 0) return;
    const size_t count = header.sh_size / header.sh_entsize;
    for (size_t i = 0; i < count; ++i) {
        GElf_Dyn entry;
        if (gelf_getdyn(data, static_cast<int>(i), &entry) == nullptr) break;
        if (entry.d_tag == DT_NULL) break;
        switch (entry.d_tag) {
            case DT_NEEDED:
            case DT_SONAME: {
                const char* text = elf_strptr(elf, header.sh_link, entry.d_un.d_val);
                if (text == nullptr) break;
                if (entry.d_tag == DT_NEEDED) {
                    image.needed.emplace_back(text);
                } else {
                    image.soname = text;
                }
                break;
            }
            case DT_SYMBOLIC:
                image.symbolic = true;
                break;
            case DT_FLAGS:
                if ((entry.d_un.d_val & DF_SYMBOLIC) != 0) image.symbolic = true;
                break;
            default:
                break;
        }
    }
}

std::string_view baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ---- Framework names ----------------------------------------------------------------------------

constexpr std::string_view kRegistryTemplate = "14PluginRegistry";
constexpr std::string_view kPluginTemplate = "15AlgorithmPlugin";
constexpr std::string_view kGetNameTemplate = "7getName";

// "INS_3HdrEE": the template argument list over one family, `S_` standing for zevcam.
std::optional<std::string> familyArgument(std::string_view& rest) {
    for (const char* family : kFamilies) {
        const std::string argument = "INS_" + std::to_string(std::strlen(family)) + family + "EE";
        if (rest.substr(0, argument.size()) == argument) {
            rest.remove_prefix(argument.size());
            return std::string(family);
        }
    }
    return std::nullopt;
}

bool consume(std::string_view& rest, std::string_view prefix) {
    if (rest.substr(0, prefix.size()) != prefix) return false;
    rest.remove_prefix(prefix.size());
    return true;
}

// ---- Findings -------------------------------------------------------------------------------

const char* const kUseCurrentHeaders =
    "build it against the current zevcam headers with zevcam_add_plugin(): they declare the "
    "framework's static data and leave its one definition to libzevcam.so, so the plug-in "
    "defines no copy at all";

// What the check knows about one name of the plug-in, merged from .dynsym and .symtab.
struct NameState {
    bool exported = false;         // defined in .dynsym, not as a local symbol
    bool definedInSymtab = false;  // defined in .symtab (with whatever binding)
    bool unique = false;           // bound STB_GNU_UNIQUE in either table
    bool protectedVisibility = false;
    bool relocated = false;  // a dynamic relocation refers to it
};

struct DataObject {
    std::string name;  // the object's mangled name
    NameState object;
    NameState guard;
    bool haveObject = false;
    bool haveGuard = false;
};

void merge(NameState& state, const ElfSymbol& symbol, bool dynamic) {
    if (!symbol.defined) return;
    if (symbol.binding == STB_GNU_UNIQUE) state.unique = true;
    if (symbol.visibility == STV_PROTECTED) state.protectedVisibility = true;
    if (!dynamic) {
        state.definedInSymtab = true;
    } else if (symbol.binding != STB_LOCAL) {
        state.exported = true;
    }
}

Finding dataFinding(FindingKind kind, const std::string& object, std::string what, std::string why,
                    std::string fix) {
    return Finding{kind, object, demangle(object), std::move(what), std::move(why), std::move(fix)};
}

std::optional<Finding> checkDataObject(const DataObject& data, bool symbolic,
                                       const std::string& againstName) {
    const NameState* states[] = {&data.object, &data.guard};
    const bool present[] = {data.haveObject, data.haveGuard};
    auto any = [&](bool NameState::*field) {
        for (int i = 0; i < 2; ++i) {
            if (present[i] && states[i]->*field) return true;
        }
        return false;
    };
    const bool exported = any(&NameState::exported);
    const bool local = any(&NameState::definedInSymtab) && !exported;
    if (!exported && !local) return std::nullopt;  // only referenced

    if (any(&NameState::unique)) {
        return dataFinding(
            FindingKind::kGnuUnique, data.name,
            "defined with the GNU unique binding (STB_GNU_UNIQUE)",
            "Android's dynamic linker has no GNU unique binding, so there this copy is not bound "
            "to " +
                againstName +
                "'s and the plug-in's registrations stay in its own copy; on "
                "glibc the binding also keeps the plug-in from ever being unloaded",
            "compile with -fno-gnu-unique (GCC's default makes template static data unique), "
            "or " +
                std::string(kUseCurrentHeaders));
    }
    if (local && !exported) {
        return dataFinding(
            FindingKind::kPrivateCopy, data.name,
            "defined as a local symbol: hidden visibility, a version script's local: or "
            "--exclude-libs kept it out of the dynamic symbol table",
            "no other library can bind to this copy and the plug-in's own code uses it, so its "
            "registrations go to a private registry that " +
                againstName + " never scans",
            "keep the framework's names exported: do not hide the header's export attributes, "
            "and let no version script or --exclude-libs localise zevcam:: symbols; or " +
                std::string(kUseCurrentHeaders));
    }
    if (symbolic || any(&NameState::protectedVisibility) || !any(&NameState::relocated)) {
        std::string what =
            symbolic ? "defined in a library linked with -Bsymbolic (DF_SYMBOLIC)"
            : any(&NameState::protectedVisibility)
                ? "defined with protected visibility"
                : "exported, but no dynamic relocation refers to it: its references were "
                  "resolved to this copy at link time (for example by a --dynamic-list that does "
                  "not name it)";
        return dataFinding(
            FindingKind::kSelfBound, data.name, std::move(what),
            "the plug-in's own references are bound to its own copy before any other library's, "
            "so its registrations go to a registry that " +
                againstName + " never scans",
            "link without -Bsymbolic, protected visibility or a --dynamic-list for the "
            "framework's data; or " +
                std::string(kUseCurrentHeaders));
    }
    return dataFinding(
        FindingKind::kOwnStaticData, data.name,
        "defined by the plug-in itself: it was built against an older zevcam header",
        "where the loader keeps " + againstName +
            " out of the global scope (the plug-in dlopen()ed RTLD_LOCAL by a library that was "
            "itself loaded locally), the plug-in's references bind to this copy first and "
            "capture its registrations, which " +
            againstName + " never sees",
        kUseCurrentHeaders);
}

bool needs(const ElfImage& plugin, const ElfImage& against) {
    const std::string_view wanted =
        against.soname.empty() ? baseName(against.path) : std::string_view(against.soname);
    for (const std::string& entry : plugin.needed) {
        if (entry == wanted) return true;
    }
    return false;
}

const char* className(unsigned char elfClass) {
    switch (elfClass) {
        case ELFCLASS32:
            return "ELF32";
        case ELFCLASS64:
            return "ELF64";
        default:
            return "ELF?";
    }
}

std::string machineName(std::uint16_t machine) {
    switch (machine) {
        case EM_X86_64:
            return "x86-64";
        case EM_AARCH64:
            return "AArch64";
        case EM_386:
            return "i386";
        case EM_ARM:
            return "ARM";
        case EM_RISCV:
            return "RISC-V";
        default:
            return "machine " + std::to_string(machine);
    }
}

}  // namespace

std::optional<ElfImage> readElfImage(const std::string& path, std::string& error) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        error = "libelf is unusable: " + libelfError();
        return std::nullopt;
    }
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    const ElfHandle elf(elf_begin(fd.get(), ELF_C_READ, nullptr));
    if (elf == nullptr || elf_kind(elf.get()) != ELF_K_ELF) {
        error = "not an ELF file";
        return std::nullopt;
    }
    GElf_Ehdr header;
    if (gelf_getehdr(elf.get(), &header) == nullptr) {
        error = "unreadable ELF header: " + libelfError();
        return std::nullopt;
    }
    ElfImage image;
    image.path = path;
    image.elfClass = header.e_ident[EI_CLASS];
    image.byteOrder = header.e_ident[EI_DATA];
    image.machine = header.e_machine;
    image.fileType = header.e_type;

    // Relocation sections name their symbol table by section index; only those against .dynsym
    // are bound by the dynamic linker.
    size_t dynsymIndex = 0;
    std::vector<std::pair<Elf_Scn*, GElf_Shdr>> relocationSections;
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf.get(), section)) != nullptr) {
        GElf_Shdr sectionHeader;
        if (gelf_getshdr(section, &sectionHeader) == nullptr) continue;
        switch (sectionHeader.sh_type) {
            case SHT_DYNSYM:
                dynsymIndex = elf_ndxscn(section);
                image.dynamicSymbols = readSymbols(elf.get(), section, sectionHeader);
                break;
            case SHT_SYMTAB:
                image.hasSymbolTable = true;
                image.symbols = readSymbols(elf.get(), section, sectionHeader);
                break;
            case SHT_DYNAMIC:
                readDynamic(elf.get(), section, sectionHeader, image);
                break;
            case SHT_REL:
            case SHT_RELA:
            case kShtAndroidRel:
            case kShtAndroidRela:
                relocationSections.emplace_back(section, sectionHeader);
                break;
            default:
                break;
        }
    }
    std::set<size_t> relocated;
    for (const auto& [relocations, relocationHeader] : relocationSections) {
        if (dynsymIndex == 0 || relocationHeader.sh_link != dynsymIndex) continue;
        Elf_Data* data = elf_getdata(relocations, nullptr);
        if (data == nullptr) continue;
        if (relocationHeader.sh_type == kShtAndroidRel ||
            relocationHeader.sh_type == kShtAndroidRela) {
            if (!readPackedRelocationSymbols(data, image.elfClass == ELFCLASS64,
                                             relocationHeader.sh_type == kShtAndroidRela,
                                             relocated)) {
                error = "unreadable packed relocations";
                return std::nullopt;
            }
        } else {
            readRelocationSymbols(data, relocationHeader, relocated);
        }
    }
    for (const size_t index : relocated) {
        if (index < image.dynamicSymbols.size()) {
            image.relocatedSymbols.insert(image.dynamicSymbols[index].name);
        }
    }
    return image;
}

std::string describeTarget(const ElfImage& image) {
    std::string text = std::string(className(image.elfClass)) + " " + machineName(image.machine);
    if (image.byteOrder == ELFDATA2MSB) text += " big-endian";
    return text;
}

std::optional<FrameworkSymbol> classifyFrameworkSymbol(const std::string& mangled) {
    std::string_view rest = mangled;
    if (!consume(rest, "_Z")) return std::nullopt;
    bool guard = false;
    bool special = false;  // a vtable, typeinfo or VTT
    if (consume(rest, "GV")) {
        guard = true;
    } else if (consume(rest, "TV") || consume(rest, "TI") || consume(rest, "TS") ||
               consume(rest, "TT")) {
        special = true;
    }
    // The object's own name: for a guard variable, the name it guards.
    const std::string object = "_Z" + std::string(rest);
    if (!consume(rest, "N")) return std::nullopt;
    while (!rest.empty() && (rest[0] == 'r' || rest[0] == 'V' || rest[0] == 'K')) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && (rest[0] == 'R' || rest[0] == 'O')) rest.remove_prefix(1);
    if (!consume(rest, "6zevcam")) return std::nullopt;

    std::string_view templateName;
    for (std::string_view candidate : {kRegistryTemplate, kPluginTemplate, kGetNameTemplate}) {
        if (consume(rest, candidate)) {
            templateName = candidate;
            break;
        }
    }
    if (templateName.empty()) return std::nullopt;
    std::optional<std::string> family = familyArgument(rest);
    if (!family) return std::nullopt;
    if (templateName == kGetNameTemplate) {
        if (guard || special) return std::nullopt;
        return FrameworkSymbol{FrameworkSymbol::Kind::kGetName, *family, {}};
    }
    const bool isData = !special && (templateName == kRegistryTemplate
                                         ? rest == "17sProviderRegistryE"
                                         : rest == "10mInstancesE" || rest == "15mInstancesMutexE");
    if (isData) {
        return FrameworkSymbol{
            guard ? FrameworkSymbol::Kind::kGuardVariable : FrameworkSymbol::Kind::kStaticData,
            *family, object};
    }
    return FrameworkSymbol{FrameworkSymbol::Kind::kMember, *family, {}};
}

std::string demangle(const std::string& mangled) {
    int status = 0;
    char* text = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) {
        std::free(text);
        return mangled;
    }
    std::string result(text);
    std::free(text);
    return result;
}

const char* findingKindName(FindingKind kind) {
    switch (kind) {
        case FindingKind::kTargetMismatch:
            return "target-mismatch";
        case FindingKind::kGnuUnique:
            return "gnu-unique";
        case FindingKind::kPrivateCopy:
            return "private-copy";
        case FindingKind::kSelfBound:
            return "self-bound";
        case FindingKind::kOwnStaticData:
            return "own-static-data";
        case FindingKind::kGetNameDefinition:
            return "getname-definition";
        case FindingKind::kMissingNeeded:
            return "missing-needed";
        case FindingKind::kNotExported:
            return "not-exported";
    }
    return "unknown";
}

CheckReport checkPlugin(const ElfImage& plugin, const ElfImage& against) {
    CheckReport report;
    const std::string againstName =
        against.soname.empty() ? std::string(baseName(against.path)) : against.soname;
    if (!plugin.soname.empty() && plugin.soname == againstName) {
        report.notes.push_back("this is " + againstName + " itself, not a plug-in");
        return report;
    }

    if (plugin.elfClass != against.elfClass || plugin.machine != against.machine ||
        plugin.byteOrder != against.byteOrder) {
        report.findings.push_back(Finding{
            FindingKind::kTargetMismatch,
            {},
            {},
            "built for " + describeTarget(plugin) + ", but " + against.path + " is " +
                describeTarget(against),
            "the dynamic linker refuses to load a library built for another target into the "
            "process that runs this " +
                againstName,
            "build it with the toolchain of the target it will run on (for Android arm64 the "
            "NDK's arm64-v8a, for Linux arm64 aarch64-linux-gnu-g++), or check it --against the " +
                againstName + " of its own target"});
    }

    // Static data objects in order of first appearance, guard variables folded into them.
    std::vector<DataObject> objects;
    std::map<std::string, size_t> objectIndex;
    auto dataObject = [&](const std::string& name) -> DataObject& {
        auto [it, inserted] = objectIndex.emplace(name, objects.size());
        if (inserted) objects.push_back(DataObject{name, {}, {}, false, false});
        return objects[it->second];
    };
    std::vector<std::string> getNameDefinitions;
    std::set<std::string> getNameSeen;
    std::vector<std::string> used;  // undefined framework symbols of .dynsym, in order
    std::set<std::string> usedSeen;

    auto visit = [&](const ElfSymbol& symbol, bool dynamic) {
        const std::optional<FrameworkSymbol> framework = classifyFrameworkSymbol(symbol.name);
        if (!framework) return;
        if (!symbol.defined) {
            if (dynamic && usedSeen.insert(symbol.name).second) used.push_back(symbol.name);
            return;
        }
        switch (framework->kind) {
            case FrameworkSymbol::Kind::kStaticData:
            case FrameworkSymbol::Kind::kGuardVariable: {
                DataObject& data = dataObject(framework->object);
                const bool isGuard = framework->kind == FrameworkSymbol::Kind::kGuardVariable;
                NameState& state = isGuard ? data.guard : data.object;
                (isGuard ? data.haveGuard : data.haveObject) = true;
                merge(state, symbol, dynamic);
                if (dynamic && plugin.relocatedSymbols.count(symbol.name) != 0) {
                    state.relocated = true;
                }
                break;
            }
            case FrameworkSymbol::Kind::kGetName:
                if (getNameSeen.insert(symbol.name).second) {
                    getNameDefinitions.push_back(symbol.name);
                }
                break;
            case FrameworkSymbol::Kind::kMember:
                break;
        }
    };
    for (const ElfSymbol& symbol : plugin.dynamicSymbols) visit(symbol, true);
    for (const ElfSymbol& symbol : plugin.symbols) visit(symbol, false);

    for (const DataObject& data : objects) {
        if (std::optional<Finding> finding = checkDataObject(data, plugin.symbolic, againstName)) {
            report.findings.push_back(std::move(*finding));
        }
    }

    for (const std::string& name : getNameDefinitions) {
        report.findings.push_back(
            Finding{FindingKind::kGetNameDefinition, name, demangle(name),
                    "the plug-in defines a family's name function itself",
                    "getName<T>() is defined once, in " + againstName +
                        "; this definition takes its place for the plug-in (and for every library "
                        "loaded after it, when the plug-in is in the global scope)",
                    "remove the definition: the header declares the twelve names and " +
                        againstName + " defines them"});
    }

    if (!used.empty() && !needs(plugin, against)) {
        std::string what = "uses " + std::to_string(used.size()) + " framework symbol" +
                           (used.size() == 1 ? "" : "s") + " but does not list " + againstName +
                           " in DT_NEEDED";
        report.findings.push_back(Finding{
            FindingKind::kMissingNeeded, used.front(), demangle(used.front()), std::move(what),
            "its references then resolve only when whoever loads it has put " + againstName +
                " into the global scope already; loaded by a library that was itself "
                "dlopen()ed RTLD_LOCAL, it fails to load with an undefined symbol",
            "link it against " + againstName +
                " (target_link_libraries(... zevcam::zevcam), or zevcam_add_plugin()); with "
                "--as-needed the library must come after the objects that use it"});
    }

    std::set<std::string> exported;
    for (const ElfSymbol& symbol : against.dynamicSymbols) {
        if (symbol.defined && symbol.binding != STB_LOCAL) exported.insert(symbol.name);
    }
    for (const std::string& name : used) {
        if (exported.count(name) != 0) continue;
        report.findings.push_back(Finding{
            FindingKind::kNotExported, name, demangle(name),
            "the plug-in uses it, but " + against.path + " does not export it",
            "the plug-in fails to load with an undefined symbol (or, bound lazily, aborts on "
            "the first call)",
            "build it against the headers of the libzevcam.so it will run with"});
    }

    if (!plugin.hasSymbolTable) {
        report.notes.push_back(
            "no .symtab (stripped): framework data the linker made local cannot be seen");
    }
    return report;
}

}  // namespace zevcam::tool
