// How every command answers: its exit status, its results on standard output (as text or as
// JSON), and its diagnostics and the library's log lines on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zevcam::tool {

// The exit status of every command.
enum ExitStatus : int {
    kExitOk = 0,       // success, or "yes"
    kExitNo = 1,       // a negative answer, or findings of severity error
    kExitUsage = 2,    // the command line is wrong: nothing was done
    kExitFailure = 3,  // an input could not be read or an output not written
};

// The exit statuses as the help texts and the man pages list them.
extern const char kExitStatusHelp[];

// How much goes to standard error besides results and errors.
enum class Verbosity {
    kQuiet,    // errors only: the tool's own, and the library's ERROR lines
    kNormal,   // also the tool's warnings and status lines, and the library's WARN lines
    kVerbose,  // also every library line down to VERBOSE
};

// Sets the verbosity and routes the library's log lines to standard error as "P/tag: text"
// (P one of V D I W E F), dropping those below what the verbosity shows.
void setVerbosity(Verbosity verbosity);
Verbosity verbosity();

// "zevcam: <text>" on standard error, always.
void printError(std::string_view text);
// "zevcam: warning: <text>" on standard error, unless quiet.
void printWarning(std::string_view text);
// A status line, as is, on standard error unless quiet: what a command says about its work when
// standard output carries its data.
void printStatus(std::string_view text);

// The JSON form of the results: an object whose keys keep the order they were added in.
using Json = nlohmann::ordered_json;

// Prints `value` to `out`, two-space indented, with a final newline. Text that is not UTF-8
// is printed with U+FFFD in place of the bytes that are not.
void printJson(const Json& value, std::FILE* out = stdout);

// A text table: columns padded to their widest cell, two blanks apart, no blanks at line ends.
// Numbers read best right-aligned.
class TextTable {
public:
    enum Align { kLeft, kRight };
    // The headings (the first line printed), and how each column is aligned (default: left).
    explicit TextTable(std::vector<std::string> headings, std::vector<Align> aligns = {});
    // One row; missing cells are empty, extra cells are dropped.
    void add(std::vector<std::string> row);
    void print(std::FILE* out = stdout) const;

private:
    std::vector<std::string> mHeadings;
    std::vector<Align> mAligns;
    std::vector<std::vector<std::string>> mRows;
};

// Flushes and closes `out` (standard output unless told otherwise) and turns any write error
// seen on it, now or earlier, into kExitFailure with a message (none when `status` already is
// kExitFailure); otherwise returns `status`.
int finishOutput(int status, std::FILE* out = stdout, std::string_view name = "standard output");

}  // namespace zevcam::tool
