// zevcam: the library's jobs from a shell on a host. main builds the command tree from the tables
// below (every command's source exports its setup, command.h), parses the command line, applies
// the global options and runs the chosen command.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/cli/files.h"
#include "tools/cli/manual.h"
#include "tools/cli/report.h"
#include "tools/zevcam/command.h"
#include "tools/zevcam/manual_text.h"

namespace zevcam::tool {
namespace {

// The command groups: a word of a command's path before its last.
struct Group {
    const char* name;
    const char* summary;
    const char* section;
};

constexpr Group kGroups[] = {
    {"logo", "Logo pictures: the built-in logo, and pictures for marks of one's own", "Images"},
    {"plugins", "Plug-in libraries and what the families' registries hold", "Plug-ins"},
    {"tuning", "Tuning parameters resolved from INI files, and the lists and numbers they hold",
     "Tuning"},
};

// The commands, in the order of `zevcam --help`: by heading, then by path.
constexpr Command kCommands[] = {
    {"compare", "Compare two pictures, frames or streams: PSNR, largest difference, where",
     "Images", &compare_command::setup},
    {"info", "Say what pictures, frames and streams are: size, layout, orientation, colour",
     "Images", &info_command::setup},
    {"logo check", "Count a key-coded picture's transparent samples, check its edges", "Images",
     &logo_check_command::setup},
    {"logo import", "Turn a PNG with transparency into a key-coded I420 logo picture", "Images",
     &logo_import_command::setup},
    {"logo write", "Write the built-in 88x320 logo picture", "Images", &logo_write_command::setup},
    {"plan", "Show where the logo or a batch of marks lands across frame sizes", "Images",
     &plan_command::setup},
    {"stamp", "Stamp the built-in logo or a batch of marks into a frame or a picture", "Images",
     &stamp_command::setup},

    {"tuning decimal", "Tell whether TEXT is a plain decimal number (exit 0) or not (exit 1)",
     "Tuning", &tuning_decimal_command::setup},
    {"tuning diff", "Show every decided value that two tuning files give differently", "Tuning",
     &tuning_diff_command::setup},
    {"tuning etm", "Expand an exposure-time-multiple list (\"1,@2*3\")", "Tuning",
     &tuning_etm_command::setup},
    {"tuning explain", "Show where every decided value of a tuning file comes from", "Tuning",
     &tuning_explain_command::setup},
    {"tuning get", "Resolve one parameter for one ISO value", "Tuning", &tuning_get_command::setup},
    {"tuning levels", "Expand a level list (\"1..4,7\")", "Tuning", &tuning_levels_command::setup},
    {"tuning lint", "Find the mistakes that make a tuning file read otherwise", "Tuning",
     &tuning_lint_command::setup},
    {"tuning sweep", "Tabulate every parameter of a tuning file over every step", "Tuning",
     &tuning_sweep_command::setup},

    {"getprop",
     "Print a system property as the library reads it, or every property as getprop prints them",
     "Plug-ins", &getprop_command::setup},
    {"plugins check",
     "Read plug-in libraries without loading them and report what keeps their registrations "
     "from libzevcam.so (exit 1: findings)",
     "Plug-ins", &plugins_check_command::setup},
    {"plugins find",
     "Ask a family's shared instance for the provider of ID and name the entry that answered "
     "(exit 1: none)",
     "Plug-ins", &plugins_find_command::setup},
    {"plugins list",
     "List the families' registry entries: where each came from and whether a request can reach "
     "it",
     "Plug-ins", &plugins_list_command::setup},
};

// Former spellings of commands that moved into a group: still taken, listed nowhere.
struct Alias {
    const char* name;     // a top-level word
    const char* command;  // the path in kCommands it stands for
};

constexpr Alias kAliases[] = {
    {"decimal", "tuning decimal"},
    {"etm", "tuning etm"},
    {"levels", "tuning levels"},
};

// The global options, in the order of `zevcam --help`; applied in the order of their numbers:
// the verbosity first, so that whatever the others log obeys it; the property dump before --prop,
// so that an explicit --prop wins.
constexpr GlobalOption kGlobalOptions[] = {
    {"-v, --verbose | -q, --quiet", 0, &verbosity_option::setup},
    {"--prop NAME=VALUE", 20, &prop_option::setup},
    {"--props-from FILE", 10, &props_from_option::setup},
};

std::vector<std::string> words(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find(' ', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

const Group* groupNamed(const std::string& name) {
    for (const Group& group : kGroups) {
        if (name == group.name) return &group;
    }
    return nullptr;
}

std::string globalOptionsNote() {
    std::vector<GlobalOption> options(std::begin(kGlobalOptions), std::end(kGlobalOptions));
    std::stable_sort(options.begin(), options.end(),
                     [](const GlobalOption& a, const GlobalOption& b) { return a.order < b.order; });
    std::string note = "Global options, before or after the command (zevcam --help):";
    for (const GlobalOption& option : options) note += "\n  " + std::string(option.usage);
    return note;
}

class Tool {
public:
    Tool()
        : mRoot(
              "Stamps frames with the built-in logo, resolves tuning parameters and looks "
              "into plug-in registries: the library's jobs from a shell on a host.",
              "zevcam") {
        mRoot.set_version_flag("--version", std::string("zevcam ") + ZEVCAM_VERSION);
        mRoot.footer(std::string(kExitStatusHelp) + "\n\nSee man zevcam");
        mRoot.require_subcommand(1);
        mRoot.fallthrough();
        for (const GlobalOption& option : kGlobalOptions) {
            mGlobals.emplace(option.order, option.setup(mRoot));
        }
        build();
    }

    int main(int argc, char** argv) {
        std::vector<std::string> args(argv + 1, argv + argc);
        // The build writes the man pages and the shell completion from this very command tree:
        // `zevcam --write-manual DIR`, listed nowhere, as it is no job of the user's.
        if (args.size() == 2 && args[0] == "--write-manual") return writeManual(args[1]);
        // `zevcam help CMD ...` is `zevcam CMD ... --help`.
        if (!args.empty() && args.front() == "help") {
            args.erase(args.begin());
            args.emplace_back("--help");
        }
        std::reverse(args.begin(), args.end());  // CLI11 takes the last argument first
        try {
            mRoot.parse(args);
        } catch (const CLI::CallForHelp& e) {
            return mRoot.exit(e);
        } catch (const CLI::CallForAllHelp& e) {
            return mRoot.exit(e);
        } catch (const CLI::CallForVersion& e) {
            return mRoot.exit(e);
        } catch (const CLI::ParseError& e) {
            const std::string path = chosenPath();
            std::fprintf(stderr, "zevcam%s%s: %s\n", path.empty() ? "" : " ", path.c_str(),
                         complaint(e).c_str());
            std::fprintf(stderr, "Run 'zevcam %s%s--help' for what it takes.\n", path.c_str(),
                         path.empty() ? "" : " ");
            return kExitUsage;
        }
        for (const auto& [order, apply] : mGlobals) {
            if (const int status = apply(); status != kExitOk) return status;
        }
        const CLI::App* leaf = chosen();
        const auto run = mRuns.find(leaf);
        if (run == mRuns.end()) return kExitUsage;  // a group without a command: refused by parse
        return run->second();
    }

private:
    // Adds every command of the table, with the groups on its path, in the table's order.
    void build() {
        const std::string note = globalOptionsNote();
        for (const Command& command : kCommands) {
            const std::vector<std::string> path = words(command.path);
            if (path.empty()) continue;
            CLI::App* parent = &mRoot;
            std::string prefix;
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                prefix += path[i] + " ";
                CLI::App*& group = mGroups[prefix];
                if (group == nullptr) group = addGroup(*parent, path[i], i == 0);
                parent = group;
            }
            CLI::App* app = parent->add_subcommand(path.back(), std::string(command.summary));
            if (path.size() == 1) app->group(std::string(command.section));
            app->footer("");  // not the root's, which a new command takes over
            app->fallthrough();
            mRuns.emplace(app, command.setup(*app));
            finishHelp(*app, note, cli::pageName(*app));
        }
        for (const Alias& alias : kAliases) {
            const Command* command = commandAt(alias.command);
            if (command == nullptr) continue;
            CLI::App* app = mRoot.add_subcommand(alias.name, std::string(command->summary));
            app->group("");  // hidden from the lists of commands
            app->footer("");
            app->fallthrough();
            mRuns.emplace(app, command->setup(*app));
            finishHelp(*app, note, "zevcam-" + std::string(alias.command));
        }
        for (auto& [prefix, group] : mGroups) finishHelp(*group, note, cli::pageName(*group));
    }

    // A command's help ends with what its setup said beyond its options (also the start of its
    // man page's description), the global options, the exit statuses and its man page.
    void finishHelp(CLI::App& app, const std::string& note, std::string page) {
        std::string own = app.get_footer();
        own.erase(own.find_last_not_of('\n') + 1);
        std::replace(page.begin(), page.end(), ' ', '-');
        app.footer((own.empty() ? "" : own + "\n\n") + note + "\n\n" + kExitStatusHelp +
                   "\n\nSee man " + page);
        mDescriptions[&app] = own;
    }

    int writeManual(const std::string& dir) const {
        const cli::ManualText text = manualText(ZEVCAM_VERSION, [this](const CLI::App& app) {
            const auto found = mDescriptions.find(&app);
            return found == mDescriptions.end() ? std::string() : found->second;
        });
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& [name, page] : cli::manPages(mRoot, text)) {
            files.emplace_back("man1/" + name, page);
        }
        files.emplace_back("bash-completion/zevcam", cli::bashCompletion(mRoot));
        files.emplace_back("zsh/_zevcam", cli::zshCompletion(mRoot));
        for (const auto& [name, content] : files) {
            const std::string path = (std::filesystem::path(dir) / name).string();
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
            std::string error;
            if (!writeOutput(path, content, error)) {
                printError(error);
                return kExitFailure;
            }
        }
        return kExitOk;
    }

    static const Command* commandAt(std::string_view path) {
        for (const Command& command : kCommands) {
            if (command.path == path) return &command;
        }
        return nullptr;
    }

    static CLI::App* addGroup(CLI::App& parent, const std::string& name, bool topLevel) {
        const Group* known = groupNamed(name);
        CLI::App* group = parent.add_subcommand(name, known != nullptr ? known->summary : "");
        if (topLevel && known != nullptr) group->group(known->section);
        group->require_subcommand(1);
        group->footer("");
        group->fallthrough();
        return group;
    }

    // What CLI11 says, except for a word that names no command of a group, which CLI11 reports
    // as a missing command.
    std::string complaint(const CLI::ParseError& e) const {
        const CLI::App* app = chosen();
        const std::vector<std::string> rest = mRoot.remaining(true);
        const auto commands = app->get_subcommands([](const CLI::App*) { return true; });
        if (dynamic_cast<const CLI::RequiredError*>(&e) == nullptr || commands.empty() ||
            rest.empty() || rest.front().rfind('-', 0) == 0) {
            return e.what();
        }
        std::string names;
        for (const CLI::App* command : commands) {
            if (command->get_group().empty()) continue;  // a former spelling
            names += (names.empty() ? "" : ", ") + command->get_name();
        }
        return "'" + rest.front() + "' is no command: choose one of " + names;
    }

    // The deepest command chosen on the command line so far (the root when none).
    const CLI::App* chosen() const {
        const CLI::App* app = &mRoot;
        for (;;) {
            const auto next = app->get_subcommands();
            if (next.empty()) return app;
            app = next.front();
        }
    }

    std::string chosenPath() const {
        std::vector<std::string> names;
        for (const CLI::App* app = chosen(); app != &mRoot && app != nullptr;
             app = app->get_parent()) {
            names.insert(names.begin(), app->get_name());
        }
        std::string path;
        for (const std::string& name : names) path += (path.empty() ? "" : " ") + name;
        return path;
    }

    CLI::App mRoot;
    std::multimap<int, Run> mGlobals;
    std::map<std::string, CLI::App*> mGroups;
    std::map<const CLI::App*, Run> mRuns;
    std::map<const CLI::App*, std::string> mDescriptions;
};

}  // namespace
}  // namespace zevcam::tool

int main(int argc, char** argv) {
    using namespace zevcam::tool;
    // A file-size limit must fail the write (and so the command), not kill the tool half way.
    std::signal(SIGXFSZ, SIG_IGN);
    int status = kExitFailure;
    try {
        Tool tool;
        status = tool.main(argc, argv);
    } catch (const std::exception& e) {
        printError(std::string("internal error: ") + e.what());
        status = kExitFailure;
    }
    return finishOutput(status);
}
