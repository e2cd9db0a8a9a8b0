// Where every key of an INI configuration source came from: the file (or the name given to
// loadString) and the line. For host tools that explain or check a tuning file; the library
// never sees this, it reads through the configuration interface alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zevcfg_ini/ini_provider.h"

namespace zevcfg::ini {

// A line of a loaded text: `source` is the path given to loadFile or the `sourceName` given to
// loadString; `line` counts from 1.
struct Origin {
    std::string source;
    int line = 0;

    bool operator==(const Origin&) const = default;
};

// One "name = value" line as the source holds it.
struct KeyRecord {
    std::string section;  // as between the brackets; "" for names before any section
    std::string name;
    std::string key;    // `section`.`name`: what a read asks for
    std::string value;  // the text getStr returns
    Origin origin;
    // Whether getInt32, getFloat32 and getBool return the value rather than the default.
    bool readsAsInt32 = false;
    bool readsAsFloat32 = false;
    bool readsAsBool = false;

    bool operator==(const KeyRecord&) const = default;
};

// One "[section]" line. A section opened twice has a record for each line.
struct SectionRecord {
    std::string name;
    Origin origin;

    bool operator==(const SectionRecord&) const = default;
};

// A key of a loaded source as it holds it: views into the source's own copy of the text, valid
// while the source lives. For tools that walk every key of a large file without copying it.
struct KeyView {
    std::string_view section;  // "" for names before any section
    std::string_view name;
    std::string_view value;  // the text getStr returns
    int line = 0;
    uint32_t index = 0;  // the key's place in line order
};

// A "[section]" line, as a view into the source's text.
struct SectionView {
    std::string_view name;
    int line = 0;
};

// What a loaded source holds, read in place.
class ZEVCFG_INI_EXPORT Records {
public:
    virtual ~Records() = default;
    // The path given to loadFile, or the `sourceName` given to loadString.
    virtual const std::string& source() const = 0;
    virtual size_t keyCount() const = 0;
    // The key at `index` in line order; `index` < keyCount().
    virtual KeyView key(size_t index) const = 0;
    // The key "section.name", or nullopt.
    virtual std::optional<KeyView> find(std::string_view key) const = 0;
    // Every "[section]" line in order, including sections that hold no key.
    virtual const std::vector<SectionView>& sections() const = 0;
    // What getInt32 and getFloat32 return for `key` (a key of this source), nullopt where they
    // return the default; parsed on the value's first numeric read and kept.
    virtual std::optional<int32_t> int32Of(const KeyView& key) const = 0;
    virtual std::optional<float> float32Of(const KeyView& key) const = 0;
};

// The records of `provider`, or null when it is empty or not a source made by loadFile or
// loadString; valid while `provider` lives.
ZEVCFG_INI_EXPORT const Records* recordsOf(const ProviderHandle& provider);

// The name `provider` was loaded under (the path given to loadFile, the `sourceName` given to
// loadString), or nullopt when it is empty or not a source made by either.
ZEVCFG_INI_EXPORT std::optional<std::string> sourceOf(const ProviderHandle& provider);

// Where `key` was set, or nullopt when `provider` does not hold it or is empty or not a source
// made by loadFile or loadString.
ZEVCFG_INI_EXPORT std::optional<Origin> originOf(const ProviderHandle& provider,
                                                 const std::string& key);

// The record of `key`, or nullopt as for originOf.
ZEVCFG_INI_EXPORT std::optional<KeyRecord> recordOf(const ProviderHandle& provider,
                                                    const std::string& key);

// Every key of `provider` in the order of its lines; empty for a provider that is not an INI
// source.
ZEVCFG_INI_EXPORT std::vector<KeyRecord> keysOf(const ProviderHandle& provider);

// Every "[section]" line of `provider` in order, including sections that hold no key; empty for
// a provider that is not an INI source.
ZEVCFG_INI_EXPORT std::vector<SectionRecord> sectionsOf(const ProviderHandle& provider);

}  // namespace zevcfg::ini
