// The tool's man pages and shell completion, written from the same command tree that parses the
// command line and prints --help: every command's words, summary, options, their value names,
// choices and descriptions come from its CLI::App, so the pages cannot disagree with --help.
// Commands and options in no group (CLI11's hidden ones) are left out.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace zevcam::tool::cli {

// One example of a man page: a command line and what it does.
struct Example {
    std::string_view path;     // the command it belongs to: "tuning lint"
    std::string_view command;  // "zevcam tuning lint tuning.ini"
    std::string_view what;     // "Check a file; exit 1 when there is an error"
};

// What the pages need besides the command tree.
struct ManualText {
    std::string version;     // "0.1.0"
    std::string exitStatus;  // the "Exit status:" table, as --help prints it
    // The text a command's page gives after its summary (paragraphs separated by blank lines).
    std::function<std::string(const CLI::App& command)> description;
    std::vector<Example> examples;
    // The root page's sections beyond the generated ones: {heading, paragraphs}.
    std::vector<std::pair<std::string, std::string>> rootSections;
    // The guide of a top-level command or group ("docs/images.md"), or "" for none.
    std::function<std::string(const std::string& topLevelWord)> guide;
};

// The words of `app`'s path below the root: "tuning lint" (empty for the root).
std::string commandPath(const CLI::App& app);
// The name of `app`'s page: "zevcam", "zevcam-tuning", "zevcam-tuning-lint".
std::string pageName(const CLI::App& app);

// Every page, by file name ("zevcam-tuning-lint.1"): the root's, each group's and each command's.
std::map<std::string, std::string> manPages(const CLI::App& root, const ManualText& text);

// A bash completion script for `root` (for bash-completion's completions folder), and a zsh one
// (a #compdef file for a folder on zsh's fpath).
std::string bashCompletion(const CLI::App& root);
std::string zshCompletion(const CLI::App& root);

}  // namespace zevcam::tool::cli
