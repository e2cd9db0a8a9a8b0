// An INI file as a configuration source: "[section]" plus "name = value" answers the key
// "section.name". Host stand-in for the maker's INI provider, for tests, benchmarks and tools.
//
// What a read returns:
// - an absent key: the default, always;
// - getStr: the value text as inih delivers it (blanks around it and an inline "; comment"
//   removed), possibly empty;
// - getInt32: the value when the whole text is a decimal integer with an optional sign that
//   fits 32 bits; getFloat32: when the whole text is a finite decimal or scientific float
//   (integers included); getBool: true/false, yes/no, on/off or 1/0, in any case;
// - a present key whose text is not of the type asked for: the default, and a WARN line under
//   the tag "zevcfg_ini". A half-read number ("12abc", "1.5" as an integer) would hand a tuning
//   parameter a value nobody configured; the default is what the caller planned for.
//
// Keys and sections are case-sensitive. Names before any "[section]" get the key ".name".
// A source holds one copy of its text; every key's name and value are views into it, and a value
// is parsed as a number on its first numeric read, once. Loading is all or nothing: a repeated key
// (an indented continuation line counts as one), a line inih cannot parse, a line or section name
// longer than inih's buffers take, or a NUL in the text makes the load fail with "<source>:<line>:
// <reason>". A loaded source never changes, so any number of threads may read it at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <zevcfg/configuration.h>

#define ZEVCFG_INI_EXPORT __attribute__((visibility("default")))

namespace zevcfg::ini {

using ProviderHandle = std::shared_ptr<Configuration<R>::IProvider>;

// Reads and parses the file at `path`. Returns an empty handle if it cannot be read or parsed,
// after logging "<path>:<line>: <reason>" (line 0: the file as a whole) at ERROR under
// "zevcfg_ini" and storing it in `*error` when `error` is not null.
ZEVCFG_INI_EXPORT ProviderHandle loadFile(const std::string& path, std::string* error = nullptr);

// As loadFile, for INI text held in memory; `sourceName` stands for the file name in messages.
ZEVCFG_INI_EXPORT ProviderHandle loadString(const std::string& text,
                                            const std::string& sourceName = "<string>",
                                            std::string* error = nullptr);

// A line that loadFile and loadString refuse, as loadStringTolerant reports it.
struct LoadProblem {
    enum class Kind {
        kSyntax,       // inih cannot parse it, it is too long, holds a NUL or names a section
                       // longer than inih's buffer takes
        kRepeatedKey,  // a key given again (an indented continuation line counts as one)
    };
    int line = 0;  // from 1
    Kind kind = Kind::kSyntax;
    std::string reason;  // the reason loadString gives, without "<source>:<line>: "
    int firstLine = 0;   // kRepeatedKey: the line that gave the key first, whose value is read

    bool operator==(const LoadProblem&) const = default;
};

// As loadString, but never refuses the text for its lines: a line that loadString would fail
// on is left out (a repeated key keeps its first value) and reported in `problems`, every one
// in line order; `problems` is empty for a text that loadString loads. For tools that check a
// file and report all of its mistakes at once; a reader of configuration uses loadString.
ZEVCFG_INI_EXPORT ProviderHandle loadStringTolerant(const std::string& text,
                                                    const std::string& sourceName,
                                                    std::vector<LoadProblem>& problems);
// The same, keeping `text` itself rather than a copy of it: a large file is held once.
ZEVCFG_INI_EXPORT ProviderHandle loadStringTolerant(std::string&& text,
                                                    const std::string& sourceName,
                                                    std::vector<LoadProblem>& problems);

}  // namespace zevcfg::ini
