// The tool's commands. Each command lives in a source of its own, in a namespace named after the
// source; its one exported name is the setup function that declares its options:
//
//     namespace zevcam::tool::tuning_decimal_command {
//     namespace {
//     struct DecimalOptions { std::string text; bool json = false; };
//     int runDecimal(const DecimalOptions& options) { ... return kExitOk; }
//     }  // namespace
//
//     Run setup(CLI::App& app) {
//         auto options = std::make_shared<DecimalOptions>();
//         app.add_option("TEXT", options->text, "...")->required();
//         return [options] { return runDecimal(*options); };
//     }
//
//     }  // namespace zevcam::tool::tuning_decimal_command
//
// The namespace keeps a source's names its own also where the build joins several sources into
// one translation unit. Adding a command: its source, its setup declared below, its row in
// main.cpp's kCommands (the words that select it, the line `--help` shows, the heading it is
// listed under) and its source in tools/CMakeLists.txt. main builds the command tree from that
// table, parses the command line, applies the global options and runs the chosen command.
#pragma once

#include <functional>
#include <string_view>

#include <CLI/CLI.hpp>

namespace zevcam::tool {

// The tag of the library's log lines that a command causes, where the library takes one.
inline constexpr char kLogTag[] = "zevcam";

// Runs a command, or applies a global option, after the whole command line was parsed and
// checked; returns an exit status (report.h). A global option returns kExitOk to go on.
using Run = std::function<int()>;

// Declares a command's options and positionals on `app` (whose name is the last word of the
// command's path) and returns what runs the command. Checks that involve several options belong
// in app.parse_complete_callback, throwing CLI::ValidationError, so that a wrong command line is
// refused before anything is read or written. A global option's setup declares it on the root
// `app` (it is accepted before or after the command) and returns what applies it.
using Setup = Run (*)(CLI::App& app);

struct Command {
    // The words that select the command: "stamp", "logo write". Every word but the last names a
    // command group (main's kGroups says what each group is for).
    std::string_view path;
    // One line, for the list of commands in the parent's help.
    std::string_view summary;
    // The heading a top-level command is listed under in `zevcam --help`: "Images", "Tuning" or
    // "Plug-ins". Commands inside a group are listed under their group.
    std::string_view section;
    Setup setup;
};

struct GlobalOption {
    // How `zevcam CMD --help` names the option(s): "--prop NAME=VALUE".
    std::string_view usage;
    // Global options are applied in ascending order, all before the command runs.
    int order;
    Setup setup;
};

// The setups of the commands and of the global options, one per source of this folder, each in a
// namespace named after its source: NAME_command for a command, NAME_option for a global option.
namespace tuning_decimal_command {
Run setup(CLI::App& app);
}
namespace tuning_etm_command {
Run setup(CLI::App& app);
}
namespace tuning_levels_command {
Run setup(CLI::App& app);
}
namespace getprop_command {
Run setup(CLI::App& app);
}
namespace logo_check_command {
Run setup(CLI::App& app);
}
namespace logo_import_command {
Run setup(CLI::App& app);
}
namespace logo_write_command {
Run setup(CLI::App& app);
}
namespace compare_command {
Run setup(CLI::App& app);
}
namespace info_command {
Run setup(CLI::App& app);
}
namespace plan_command {
Run setup(CLI::App& app);
}
namespace plugins_check_command {
Run setup(CLI::App& app);
}
namespace plugins_find_command {
Run setup(CLI::App& app);
}
namespace plugins_list_command {
Run setup(CLI::App& app);
}
namespace stamp_command {
Run setup(CLI::App& app);
}
namespace tuning_diff_command {
Run setup(CLI::App& app);
}
namespace tuning_explain_command {
Run setup(CLI::App& app);
}
namespace tuning_get_command {
Run setup(CLI::App& app);
}
namespace tuning_lint_command {
Run setup(CLI::App& app);
}
namespace tuning_sweep_command {
Run setup(CLI::App& app);
}
namespace prop_option {
Run setup(CLI::App& app);
}
namespace props_from_option {
Run setup(CLI::App& app);
}
namespace verbosity_option {
Run setup(CLI::App& app);
}

}  // namespace zevcam::tool
