/*
 * Turns a shared library on disk into an ElfImage without loading it, using libelf for parsing and
 * its own bounds checks on top. readElfImage opens the file, copies the target fields from the ELF
 * header and hands over to readContents, which checks the header, the loadable segments and the
 * section list before it reads any table. Symbol tables and the dynamic section are read in one
 * pass; relocations follow, since they refer to dynamic symbols by index. Helpers report failure
 * by returning false or null after leaving a text in one shared Problems object, and the first
 * text becomes the caller's error. A file that fails any check yields no image, not a partial one.
 */
#include "tools/plugins/elf_reader.h"

#include <elf.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace zevcam::tool {
namespace {

// Android's packed relocation sections (SHT_ANDROID_REL, SHT_ANDROID_RELA), which lld writes for
// --pack-dyn-relocs=android and the platform's build uses.
constexpr GElf_Word kShtAndroidRel = 0x60000001;
constexpr GElf_Word kShtAndroidRela = 0x60000002;

// Owns one descriptor and closes it at the end of the scope. A negative value, as a failed open()
// gives, is kept so that the caller can test it with get(), and is never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor() {
        if (mFd >= 0) close(mFd);
    }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // in between.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

// Lets unique_ptr end the libelf handle on every return path. Section and Elf_Data pointers
// obtained from the handle die with it, so none may outlive it.
struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

// Expects the mode of something already known not to be a regular file; a regular one would come
// out as "not a file".
const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

std::string hex(std::uint64_t value) {
    // The longest result is "0x", 16 digits and the terminator, 19 bytes, so 24 cannot truncate.
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// True when [offset, offset + size) lies inside a file of `fileSize` bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracts instead of adding because offset + size can wrap: offset 0xfffffffffffffff0 with
    // size 0x20 sums to 0x10, which would pass for a small file. The first comparison must stay
    // first; it keeps fileSize - offset from going below zero. An empty range at the very end
    // counts as inside.
    return offset <= fileSize && size <= fileSize - offset;
}

// The first problem found, as a sentence after kNotLoadable; reading stops at it.
class Problems {
public:
    // Returns false so that a check can report and leave in one statement. Later texts are
    // dropped, so a caller that sees a helper fail need only pass the failure on.
    bool fail(std::string text) {
        if (mText.empty()) mText = std::move(text);
        return false;
    }
    const std::string& text() const { return mText; }

private:
    std::string mText;
};

// One section, its header and its name, as validated.
struct Section {
    // Borrowed from the Elf handle; null only in the placeholder for section 0.
    Elf_Scn* scn = nullptr;
    GElf_Shdr header{};
    std::size_t index = 0;
};

std::string sectionName(std::size_t index) {
    return "section " + std::to_string(index);
}

// Reads the section's data whole: a table that cannot be read whole is refused.
Elf_Data* wholeData(const Section& section, Problems& problems) {
    Elf_Data* data = elf_getdata(section.scn, nullptr);
    // A shorter block would make the entry counts, which are computed from sh_size, run past the
    // data.
    if (data == nullptr || data->d_size != section.header.sh_size) {
        problems.fail(sectionName(section.index) + "'s contents cannot be read");
        return nullptr;
    }
    return data;
}

// A table's entry size must be that of its entries; 0 would hide every entry.
bool entrySizeIs(const Section& section, Elf* elf, Elf_Type type, Problems& problems) {
    // The size depends on the file's class: a symbol takes 24 bytes in ELF64 and 16 in ELF32.
    // Callers divide by sh_entsize afterwards, so this check has to come before their count.
    const std::size_t wanted = gelf_fsize(elf, type, 1, EV_CURRENT);
    if (section.header.sh_entsize != wanted) {
        return problems.fail(sectionName(section.index) + " has entries of " +
                             std::to_string(section.header.sh_entsize) + " bytes, not " +
                             std::to_string(wanted));
    }
    // For example, 50 bytes of 24-byte symbols leave a remainder of 2 and are refused.
    if (section.header.sh_size % wanted != 0) {
        return problems.fail(sectionName(section.index) + " holds a partial entry");
    }
    return true;
}

// The string table a section links to.
bool linksToStrings(const Section& section, const std::vector<Section>& sections,
                    Problems& problems) {
    const GElf_Word link = section.header.sh_link;
    // Section 0 is the null section, so a link of 0 means no link. The range test must precede the
    // lookup, and the lookup works only because readSections keeps each section at its own index.
    if (link == 0 || link >= sections.size() || sections[link].header.sh_type != SHT_STRTAB) {
        return problems.fail(sectionName(section.index) + " links to no string table");
    }
    return true;
}

// Appends one ElfSymbol per table entry, in table order and including the null symbol at index 0.
// readContents looks relocation symbols up by position, so skipping or reordering entries here
// would attach relocations to the wrong names.
bool readSymbols(Elf* elf, const Section& section, const std::vector<Section>& sections,
                 std::vector<ElfSymbol>& symbols, Problems& problems) {
    if (!entrySizeIs(section, elf, ELF_T_SYM, problems) ||
        !linksToStrings(section, sections, problems)) {
        return false;
    }
    Elf_Data* data = wholeData(section, problems);
    if (data == nullptr) return false;
    const std::size_t count = section.header.sh_size / section.header.sh_entsize;
    symbols.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Sym symbol;
        if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) {
            return problems.fail("symbol " + std::to_string(i) + " of " +
                                 sectionName(section.index) + " cannot be read");
        }
        const char* name = elf_strptr(elf, section.header.sh_link, symbol.st_name);
        // elf_strptr gives null for an offset it cannot resolve in the linked string table; a
        // std::string must not be built from that.
        if (name == nullptr) {
            return problems.fail("the name of symbol " + std::to_string(i) + " of " +
                                 sectionName(section.index) + " lies outside its string table");
        }
        ElfSymbol entry;
        entry.name = name;
        entry.binding = GELF_ST_BIND(symbol.st_info);
        entry.type = GELF_ST_TYPE(symbol.st_info);
        entry.visibility = GELF_ST_VISIBILITY(symbol.st_other);
        // Everything except SHN_UNDEF counts as defined, including reserved indices such as
        // SHN_ABS that name no real section.
        entry.defined = symbol.st_shndx != SHN_UNDEF;
        entry.value = symbol.st_value;
        entry.size = symbol.st_size;
        symbols.push_back(std::move(entry));
    }
    return true;
}

// Takes from the dynamic section the needed libraries, in file order, the soname and whether the
// library was linked to bind its own symbols first. Other tags are passed over.
bool readDynamic(Elf* elf, const Section& section, const std::vector<Section>& sections,
                 ElfImage& image, Problems& problems) {
    if (!entrySizeIs(section, elf, ELF_T_DYN, problems) ||
        !linksToStrings(section, sections, problems)) {
        return false;
    }
    Elf_Data* data = wholeData(section, problems);
    if (data == nullptr) return false;
    const std::size_t count = section.header.sh_size / section.header.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Dyn entry;
        if (gelf_getdyn(data, static_cast<int>(i), &entry) == nullptr) {
            return problems.fail("dynamic entry " + std::to_string(i) + " cannot be read");
        }
        // DT_NULL ends the table even when the section has room for more entries. The test stands
        // outside the switch because a break inside it would leave only the switch, not the loop.
        if (entry.d_tag == DT_NULL) break;
        switch (entry.d_tag) {
            case DT_NEEDED:
            case DT_SONAME: {
                const char* text = elf_strptr(elf, section.header.sh_link, entry.d_un.d_val);
                if (text == nullptr) {
                    return problems.fail("dynamic entry " + std::to_string(i) +
                                         " names a string outside its string table");
                }
                if (entry.d_tag == DT_NEEDED) {
                    image.needed.emplace_back(text);
                } else {
                    image.soname = text;
                }
                break;
            }
            // Symbolic binding can be recorded as this tag of its own or as the DF_SYMBOLIC bit of
            // DT_FLAGS; either one is enough.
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
    return true;
}

// Reads one signed LEB128 number; false at the end of the data or on an overlong number.
bool readSleb128(const unsigned char*& cursor, const unsigned char* end, int64_t& value) {
    // Each byte gives seven bits, lowest first, and its top bit says whether another follows. The
    // bytes 0x80 0x7f give 0, then 0x7f << 7 = 16256; shift is now 14 and bit 0x40 of the last
    // byte is set, so filling the bits from 14 upwards gives -128.
    uint64_t result = 0;
    unsigned shift = 0;
    unsigned char byte = 0;
    do {
        // Shifts run 0, 7, ... 63, so ten bytes are accepted and an eleventh is refused before it
        // would shift a 64-bit value by 70, which is undefined.
        if (cursor == end || shift >= 64) return false;
        byte = *cursor++;
        result |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
    } while ((byte & 0x80) != 0);
    // After ten bytes shift is 70: all 64 bits are already filled, and extending the sign would
    // again be an undefined shift.
    if (shift < 64 && (byte & 0x40) != 0) result |= ~uint64_t{0} << shift;
    value = static_cast<int64_t>(result);
    return true;
}

// Takes the symbol index out of a raw r_info, whose layout depends on the class: the upper 32 bits
// in ELF64, the bits above the low 8 in ELF32. So 0x0000000500000101 in ELF64 and 0x517 in ELF32
// both give symbol 5. The mask drops the sign bits that LEB128 decoding spreads into the upper
// half of a negative 32-bit value.
std::size_t symbolOf(int64_t info, bool elf64) {
    const auto raw = static_cast<uint64_t>(info);
    return elf64 ? raw >> 32 : (raw & 0xffffffffu) >> 8;
}

// Collects the symbol indices of an Android packed ("APS2") relocation section: groups of
// relocations that share their offset step, info or addend, all numbers signed LEB128. The count
// may be at most `limit` (one relocation per word the library maps); a group whose entries share
// everything is taken whole instead of entry by entry, so the walk is bounded by the section's
// bytes.
bool readPackedRelocationSymbols(const Elf_Data* data, bool elf64, bool hasAddends, uint64_t limit,
                                 std::set<std::size_t>& indices, Problems& problems) {
    constexpr int64_t kGroupedByInfo = 1;
    constexpr int64_t kGroupedByOffsetDelta = 2;
    constexpr int64_t kGroupedByAddend = 4;
    constexpr int64_t kGroupHasAddend = 8;
    const auto* cursor = static_cast<const unsigned char*>(data->d_buf);
    const unsigned char* end = cursor + data->d_size;
    auto broken = [&] { return problems.fail("its packed relocations cannot be read"); };
    // The length is tested first so that memcmp never reads past a section shorter than the
    // four-byte magic.
    if (data->d_size < 4 || std::memcmp(cursor, "APS2", 4) != 0) return broken();
    cursor += 4;
    int64_t count = 0, offset = 0;
    // The starting offset is not used, but it has to be read to bring the cursor to the first
    // group. The same holds for each number read into `ignored` below.
    if (!readSleb128(cursor, end, count) || !readSleb128(cursor, end, offset)) return broken();
    // The loader reads the count as unsigned: a negative one is a huge one.
    if (static_cast<uint64_t>(count) > limit) {
        return problems.fail(
            "its packed relocations claim " + std::to_string(static_cast<uint64_t>(count)) +
            " relocations, more than the " + std::to_string(limit) + " words the library maps");
    }
    int64_t info = 0, ignored = 0;
    for (int64_t done = 0; done < count;) {
        int64_t groupSize = 0, flags = 0;
        if (!readSleb128(cursor, end, groupSize) || !readSleb128(cursor, end, flags)) {
            return broken();
        }
        // A group of 0 would never advance the loop and a negative one would move it backwards.
        // The upper bound makes the groups add up to exactly count.
        if (groupSize <= 0 || groupSize > count - done) return broken();
        const bool byOffset = (flags & kGroupedByOffsetDelta) != 0;
        const bool byInfo = (flags & kGroupedByInfo) != 0;
        // Addend flags matter only in the RELA form, and the shared-addend flag only when the
        // group has addends at all. Reading an addend that is not there would shift every later
        // number.
        const bool hasAddend = hasAddends && (flags & kGroupHasAddend) != 0;
        const bool byAddend = hasAddend && (flags & kGroupedByAddend) != 0;
        // The shared values follow in this fixed order: offset step, info, addend. Swapping two
        // reads would take one number for another without any error.
        if (byOffset && !readSleb128(cursor, end, ignored)) return broken();
        if (byInfo && !readSleb128(cursor, end, info)) return broken();
        if (byAddend && !readSleb128(cursor, end, ignored)) return broken();
        const bool addendPerEntry = hasAddend && !byAddend;
        // With flags 3 (info and offset step shared) a group of a million entries has no bytes per
        // entry and is settled by one insert. With flags 9 in the RELA form, each entry still
        // carries an offset step and an addend, so the loop below has to consume them.
        if (byOffset && byInfo && !addendPerEntry) {
            // Nothing per entry: every entry refers to the group's symbol.
            if (const std::size_t symbol = symbolOf(info, elf64); symbol != 0) {
                indices.insert(symbol);
            }
        } else {
            // Each entry takes at least one byte of the section.
            for (int64_t i = 0; i < groupSize; ++i) {
                if (!byOffset && !readSleb128(cursor, end, ignored)) return broken();
                if (!byInfo && !readSleb128(cursor, end, info)) return broken();
                if (addendPerEntry && !readSleb128(cursor, end, ignored)) return broken();
                // Info is a complete value, not a difference from the entry before. Symbol 0 means
                // the relocation refers to no symbol, as relative ones do.
                if (const std::size_t symbol = symbolOf(info, elf64); symbol != 0) {
                    indices.insert(symbol);
                }
            }
        }
        done += groupSize;
    }
    return true;
}

// Symbol indices referred to by an ordinary REL or RELA section.
bool readRelocationSymbols(Elf* elf, const Section& section, std::set<std::size_t>& indices,
                           Problems& problems) {
    // RELA entries carry an addend that REL entries lack, so the two differ in size and need
    // different libelf calls, though only r_info is kept from either.
    const bool rela = section.header.sh_type == SHT_RELA;
    if (!entrySizeIs(section, elf, rela ? ELF_T_RELA : ELF_T_REL, problems)) return false;
    Elf_Data* data = wholeData(section, problems);
    if (data == nullptr) return false;
    const std::size_t count = section.header.sh_size / section.header.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Xword info = 0;
        if (rela) {
            GElf_Rela entry;
            if (gelf_getrela(data, static_cast<int>(i), &entry) == nullptr) {
                return problems.fail("relocation " + std::to_string(i) + " cannot be read");
            }
            info = entry.r_info;
        } else {
            GElf_Rel entry;
            if (gelf_getrel(data, static_cast<int>(i), &entry) == nullptr) {
                return problems.fail("relocation " + std::to_string(i) + " cannot be read");
            }
            info = entry.r_info;
        }
        // libelf has already widened r_info to the 64-bit layout for both classes, so GELF_R_SYM
        // fits here, while the packed reader decodes raw values and needs symbolOf.
        if (const std::size_t symbol = GELF_R_SYM(info); symbol != 0) indices.insert(symbol);
    }
    return true;
}

// Used for files refused for not being ET_DYN, hence no case for that type.
std::string fileTypeName(GElf_Half type) {
    switch (type) {
        case ET_NONE:
            return "a file of no type (ET_NONE)";
        case ET_REL:
            return "a relocatable object (ET_REL), not linked into a library";
        case ET_EXEC:
            return "an executable (ET_EXEC)";
        case ET_CORE:
            return "a core dump (ET_CORE)";
        default:
            return "a file of type " + std::to_string(type);
    }
}

// The header's own tables: they must lie inside the file with entries of the class's size.
bool checkHeader(Elf* elf, const GElf_Ehdr& header, std::uint64_t fileSize, Problems& problems) {
    // Position-independent executables are ET_DYN too, so they pass this test.
    if (header.e_type != ET_DYN) return problems.fail("it is " + fileTypeName(header.e_type));
    if (header.e_ehsize != gelf_fsize(elf, ELF_T_EHDR, 1, EV_CURRENT) ||
        fileSize < header.e_ehsize) {
        return problems.fail("its ELF header is cut short");
    }
    const std::size_t phentsize = gelf_fsize(elf, ELF_T_PHDR, 1, EV_CURRENT);
    if (header.e_phnum == 0) return problems.fail("it has no program headers");
    if (header.e_phentsize != phentsize) {
        return problems.fail("its program headers have entries of " +
                             std::to_string(header.e_phentsize) + " bytes");
    }
    // The table's size is computed in 64 bits from a 16-bit count: 9 headers of 56 bytes at offset
    // 64 must end, at 568, within the file.
    if (!inside(header.e_phoff, std::uint64_t{header.e_phnum} * phentsize, fileSize)) {
        return problems.fail("its program headers (" + std::to_string(header.e_phnum) + " at " +
                             hex(header.e_phoff) + ") lie outside the file of " +
                             std::to_string(fileSize) + " bytes");
    }
    const std::size_t shentsize = gelf_fsize(elf, ELF_T_SHDR, 1, EV_CURRENT);
    // The tables are found through section headers, so a library without them is refused here.
    if (header.e_shoff == 0) return problems.fail("it has no section headers");
    if (header.e_shentsize != shentsize) {
        return problems.fail("its section headers have entries of " +
                             std::to_string(header.e_shentsize) + " bytes");
    }
    // With more than 0xff00 sections the count is in the first section header.
    if (!inside(header.e_shoff,
                std::uint64_t{header.e_shnum == 0 ? 1u : header.e_shnum} * shentsize, fileSize)) {
        return problems.fail("its section headers (at " + hex(header.e_shoff) +
                             ") lie outside the file of " + std::to_string(fileSize) + " bytes");
    }
    return true;
}

// The most relocations the library can have: one per word of its loaded segments.
bool loadedWords(Elf* elf, const GElf_Ehdr& header, std::uint64_t fileSize, std::uint64_t& words,
                 Problems& problems) {
    // The resulting word count only serves as the ceiling for the count a packed relocation
    // section claims. It stops an absurd claim before any group is read.
    const std::uint64_t wordSize = header.e_ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
    words = 0;
    bool loadable = false;
    for (int i = 0; i < header.e_phnum; ++i) {
        GElf_Phdr segment;
        if (gelf_getphdr(elf, i, &segment) == nullptr) {
            return problems.fail("program header " + std::to_string(i) + " cannot be read");
        }
        if (segment.p_type != PT_LOAD) continue;
        loadable = true;
        // Only p_filesz has to fit in the file. p_memsz may be larger, because zero-filled data
        // such as .bss takes no room there.
        if (!inside(segment.p_offset, segment.p_filesz, fileSize)) {
            return problems.fail("its loadable segment " + std::to_string(i) +
                                 " lies outside the file");
        }
        // Uses the size in memory: 0x1000 bytes make 512 words in ELF64 and 1024 in ELF32.
        const std::uint64_t segmentWords = segment.p_memsz / wordSize;
        // Stops at the maximum instead of wrapping, since a wrapped sum could turn into a small
        // limit and refuse a valid count.
        words = segmentWords > UINT64_MAX - words ? UINT64_MAX : words + segmentWords;
    }
    if (!loadable) return problems.fail("it has no loadable segment");
    return true;
}

// Fills `sections` so that the position in the vector equals the ELF section index; sh_link values
// are used directly as positions.
bool readSections(Elf* elf, std::uint64_t fileSize, std::vector<Section>& sections,
                  Problems& problems) {
    std::size_t count = 0;
    if (elf_getshdrnum(elf, &count) != 0) return problems.fail("its section count cannot be read");
    // Every header but the first must be readable and its contents inside the file.
    sections.assign(1, Section{});
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        Section section;
        section.scn = scn;
        section.index = elf_ndxscn(scn);
        if (gelf_getshdr(scn, &section.header) == nullptr) {
            return problems.fail(sectionName(section.index) + "'s header cannot be read");
        }
        // SHT_NOBITS sections have a size but no bytes in the file, so their range says nothing
        // about it.
        if (section.header.sh_type != SHT_NOBITS && section.header.sh_type != SHT_NULL &&
            !inside(section.header.sh_offset, section.header.sh_size, fileSize)) {
            return problems.fail(sectionName(section.index) + " (" + hex(section.header.sh_size) +
                                 " bytes at " + hex(section.header.sh_offset) +
                                 ") lies outside the file of " + std::to_string(fileSize) +
                                 " bytes");
        }
        sections.push_back(section);
    }
    // Both numbers include section 0. A mismatch means the walk ended early, and links to the
    // sections it did not reach could not be resolved.
    if (sections.size() != count) {
        return problems.fail("its header counts " + std::to_string(count) + " sections, " +
                             std::to_string(sections.size()) + " could be read");
    }
    return true;
}

// Runs the checks in the order in which later steps rely on them, then fills the image. On failure
// the image may be half filled; readElfImage discards it.
bool readContents(Elf* elf, const GElf_Ehdr& header, std::uint64_t fileSize, ElfImage& image,
                  Problems& problems) {
    if (!checkHeader(elf, header, fileSize, problems)) return false;
    std::uint64_t words = 0;
    if (!loadedWords(elf, header, fileSize, words, problems)) return false;
    std::vector<Section> sections;
    if (!readSections(elf, fileSize, sections, problems)) return false;

    // Relocation sections name their symbol table by section index; only those against .dynsym
    // are bound by the dynamic linker.
    std::size_t dynsymIndex = 0;
    bool haveDynamic = false;
    // Relocation sections may come before .dynsym in the file, so they are set aside until its
    // index and symbols are known. The pointers stay valid because `sections` is not changed after
    // readSections.
    std::vector<const Section*> relocationSections;
    for (const Section& section : sections) {
        switch (section.header.sh_type) {
            case SHT_DYNSYM:
                if (dynsymIndex != 0) return problems.fail("it has two dynamic symbol tables");
                dynsymIndex = section.index;
                if (!readSymbols(elf, section, sections, image.dynamicSymbols, problems)) {
                    return false;
                }
                break;
            case SHT_SYMTAB:
                // A second table would append its symbols to the first one's list. Having none is
                // accepted, unlike .dynsym and .dynamic, because stripping removes .symtab.
                if (image.hasSymbolTable) return problems.fail("it has two symbol tables");
                image.hasSymbolTable = true;
                if (!readSymbols(elf, section, sections, image.symbols, problems)) return false;
                break;
            case SHT_DYNAMIC:
                if (haveDynamic) return problems.fail("it has two dynamic sections");
                haveDynamic = true;
                if (!readDynamic(elf, section, sections, image, problems)) return false;
                break;
            case SHT_REL:
            case SHT_RELA:
            case kShtAndroidRel:
            case kShtAndroidRela:
                relocationSections.push_back(&section);
                break;
            default:
                break;
        }
    }
    if (dynsymIndex == 0) return problems.fail("it has no dynamic symbol table (.dynsym)");
    if (!haveDynamic) return problems.fail("it has no dynamic section (.dynamic)");

    std::set<std::size_t> relocated;
    for (const Section* section : relocationSections) {
        // Relocations kept from the link can point to .symtab instead; their indices count in that
        // table and would pick unrelated names from .dynsym.
        if (section->header.sh_link != dynsymIndex) continue;
        const GElf_Word type = section->header.sh_type;
        if (type == kShtAndroidRel || type == kShtAndroidRela) {
            const Elf_Data* data = wholeData(*section, problems);
            if (data == nullptr ||
                !readPackedRelocationSymbols(data, image.elfClass == ELFCLASS64,
                                             type == kShtAndroidRela, words, relocated, problems)) {
                return false;
            }
        } else if (!readRelocationSymbols(elf, *section, relocated, problems)) {
            return false;
        }
    }
    for (const std::size_t index : relocated) {
        // With 10 dynamic symbols the valid indices are 0 to 9, so 10 is refused before the
        // lookup. The set has already merged repeated references to one symbol.
        if (index >= image.dynamicSymbols.size()) {
            return problems.fail("a relocation refers to symbol " + std::to_string(index) +
                                 ", beyond the dynamic symbol table");
        }
        image.relocatedSymbols.insert(image.dynamicSymbols[index].name);
    }
    return true;
}

}  // namespace

// Returns an empty string for a regular file, otherwise the reason it cannot be used. stat()
// follows symbolic links, so a link to a library is accepted.
std::string unreadableFileKind(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::string("cannot open: ") + std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return std::string("not a regular file (") + fileKind(info.st_mode) + ")";
    return {};
}

std::optional<ElfImage> readElfImage(const std::string& path, std::string& error) {
    // libelf requires this call before elf_begin; it agrees on the ELF version the library works
    // with.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        const char* message = elf_errmsg(-1);
        error = std::string("libelf is unusable: ") + (message != nullptr ? message : "");
        return std::nullopt;
    }
    // Looked at before opening, because opening a device can itself have effects and a FIFO could
    // block.
    if (std::string kind = unreadableFileKind(path); !kind.empty()) {
        error = std::move(kind);
        return std::nullopt;
    }
    // Non-blocking, in case the path was replaced by a FIFO since it was looked at.
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    // Checks the opened descriptor, not the path again, so the type and size belong to the very
    // file that is read even if the path was replaced meanwhile.
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    // Declared after fd so that it is destroyed first: elf_end runs while the descriptor libelf
    // reads from is still open.
    const ElfHandle elf(elf_begin(fd.get(), ELF_C_READ, nullptr));
    // elf_begin also accepts ar archives, so the kind has to be tested as well as the handle.
    if (elf == nullptr || elf_kind(elf.get()) != ELF_K_ELF) {
        // libelf takes a file cut inside its ELF header for no ELF file at all.
        char magic[SELFMAG] = {};
        // A 10-byte file that starts with the ELF magic is reported as cut short, a text file as
        // no ELF file. pread leaves the descriptor's position alone.
        const bool elfMagic = pread(fd.get(), magic, SELFMAG, 0) == SELFMAG &&
                              std::memcmp(magic, ELFMAG, SELFMAG) == 0;
        error = elfMagic ? std::string(kNotLoadable) + "its ELF header is cut short or malformed"
                         : "not an ELF file";
        return std::nullopt;
    }
    GElf_Ehdr header;
    if (gelf_getehdr(elf.get(), &header) == nullptr) {
        error = std::string(kNotLoadable) + "its ELF header cannot be read";
        return std::nullopt;
    }
    ElfImage image;
    image.path = path;
    // Must be set before readContents, which picks the r_info layout of packed relocations by it.
    image.elfClass = header.e_ident[EI_CLASS];
    image.byteOrder = header.e_ident[EI_DATA];
    image.machine = header.e_machine;
    image.fileType = header.e_type;
    Problems problems;
    if (!readContents(elf.get(), header, fileSize, image, problems)) {
        error = kNotLoadable + problems.text();
        return std::nullopt;
    }
    return image;
}

// Class and machine are both named because neither implies the other: x86-64 code can also come in
// ELF32 files. Only big-endian is spelled out, giving "ELF64 AArch64" for the usual little-endian
// library.
std::string describeTarget(const ElfImage& image) {
    const char* elfClass = image.elfClass == ELFCLASS32   ? "ELF32"
                           : image.elfClass == ELFCLASS64 ? "ELF64"
                                                          : "ELF?";
    std::string machine;
    switch (image.machine) {
        case EM_X86_64:
            machine = "x86-64";
            break;
        case EM_AARCH64:
            machine = "AArch64";
            break;
        case EM_386:
            machine = "i386";
            break;
        case EM_ARM:
            machine = "ARM";
            break;
        case EM_RISCV:
            machine = "RISC-V";
            break;
        default:
            // Unlisted machines keep their number, so two different ones still read differently in
            // a message.
            machine = "machine " + std::to_string(image.machine);
            break;
    }
    std::string text = std::string(elfClass) + " " + machine;
    if (image.byteOrder == ELFDATA2MSB) text += " big-endian";
    return text;
}

}  // namespace zevcam::tool
