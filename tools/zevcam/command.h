// The tool's command table. Each command lives in a source of its own, which declares its options
// in a setup function and adds itself to the table from a static initialiser:
//
//     namespace {
//     struct DecimalOptions { std::string text; bool json = false; };
//     int run_decimal(const DecimalOptions& options) { ... return kExitOk; }
//     Run setup_decimal(CLI::App& app) {
//         auto options = std::make_shared<DecimalOptions>();
//         app.add_option("TEXT", options->text, "...")->required();
//         return [options] { return run_decimal(*options); };
//     }
//     [[maybe_unused]] const bool kDecimalAdded =
//         addCommand({"decimal", "Tells whether TEXT is a plain decimal number", "Tuning",
//                     &setup_decimal});
//     }  // namespace
//
// main builds the command tree from the table, parses the command line, applies the global
// options and runs the chosen command. Every source of this folder is built into the tool, a few
// sources to one translation unit: the names in a command's unnamed namespace carry its name.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace zevcam::tool {

// The tag of the library's log lines that a command causes, where the library takes one.
inline constexpr char kLogTag[] = "zevcam";

// Runs a command, or applies a global option, after the whole command line was parsed and
// checked; returns an exit status (report.h). A global option returns kExitOk to go on.
using Run = std::function<int()>;

struct Command {
    // The words that select the command: "stamp", "logo write". Every word but the last names a
    // command group (main's table says what each group is for).
    std::string_view path;
    // One line, for the list of commands in the parent's help.
    std::string_view summary;
    // The heading a top-level command is listed under in `zevcam --help`: "Images", "Tuning" or
    // "Plug-ins". Commands inside a group are listed under their group.
    std::string_view section;
    // Declares the command's options and positionals on `app` (whose name is the last word of
    // `path`) and returns what runs the command. Checks that involve several options belong in
    // app.parse_complete_callback, throwing CLI::ValidationError, so that a wrong command line is
    // refused before anything is read or written.
    Run (*setup)(CLI::App& app);
};

struct GlobalOption {
    // How `zevcam CMD --help` names the option(s): "--prop NAME=VALUE".
    std::string_view usage;
    // Global options are applied in ascending order, all before the command runs.
    int order;
    // Declares the option(s) on the root `app`; they are accepted before or after the command.
    // Returns what applies them.
    Run (*setup)(CLI::App& app);
};

// Add to the tables; called from static initialisers, so in no particular order. Always true.
bool addCommand(const Command& command);
bool addGlobalOption(const GlobalOption& option);

const std::vector<Command>& commands();
const std::vector<GlobalOption>& globalOptions();

}  // namespace zevcam::tool
