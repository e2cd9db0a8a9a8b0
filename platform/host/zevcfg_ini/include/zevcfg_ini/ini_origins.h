// Where every key of an INI configuration source came from: the file (or the name given to
// loadString) and the line. For host tools that explain or check a tuning file; the library
// never sees this, it reads through the configuration interface alone.
#pragma once

#include <optional>
#include <string>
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
