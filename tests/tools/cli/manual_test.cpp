#include "tools/cli/manual.h"

#include <gtest/gtest.h>

namespace zevcam::tool::cli {
namespace {

// A small command tree: a group with a command of two option kinds and an option group, a
// hidden command, and a description whose lines could read as roff requests.
struct Tree {
    Tree() : root("Does things", "zevcam") {
        root.add_flag("-q,--quiet", quiet, "Say less");
        CLI::App* group = root.add_subcommand("tuning", "Tuning things");
        group->group("Tuning");
        lint = group->add_subcommand("lint", "Find mistakes");
        lint->add_option("INI", ini, "Tuning file")->type_name("FILE")->required();
        lint->add_option("--format", format, "How: text or json")
            ->check(CLI::IsMember({"text", "json"}));
        CLI::App* steps = lint->add_option_group("steps", "Where the steps are");
        steps->add_option("--steps-from", key, "The key");
        root.add_subcommand("levels", "Former spelling")->group("");
    }
    CLI::App root;
    CLI::App* lint = nullptr;
    bool quiet = false;
    std::string ini, format, key;
};

ManualText text() {
    ManualText t;
    t.version = "1.2.3";
    t.exitStatus = "Exit status:\n  0  yes\n  1  no";
    t.description = [](const CLI::App& app) {
        return app.get_name() == "lint" ? ".starts like a request\nback\\slash" : "";
    };
    t.examples = {{"tuning lint", "zevcam tuning lint a.ini", "Check a.ini"}};
    return t;
}

// A page per command and group, none for a hidden command or an option group.
TEST(ToolManual, OnePagePerListedCommand) {
    Tree tree;
    const auto pages = manPages(tree.root, text());
    std::vector<std::string> names;
    for (const auto& [name, page] : pages) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"zevcam-tuning-lint.1", "zevcam-tuning.1", "zevcam.1"}));
    EXPECT_EQ(pageName(*tree.lint), "zevcam-tuning-lint");
    EXPECT_EQ(commandPath(*tree.lint), "tuning lint");
}

// The command's page holds its options, its option group's, the global ones, the exit statuses
// and its example; text that would read as a request or an escape is made plain.
TEST(ToolManual, CommandPageHoldsWhatHelpShows) {
    Tree tree;
    const std::string page = manPages(tree.root, text()).at("zevcam-tuning-lint.1");
    for (const char* part :
         {".TH ZEVCAM\\-TUNING\\-LINT 1", "\\fB\\-\\-format\\fR", "\\fB\\-\\-steps\\-from\\fR",
          ".SS Where the steps are", "\\fB\\-q\\fR, \\fB\\-\\-quiet\\fR", ".SH EXIT STATUS",
          ".B 1\nno.", "\\fBzevcam tuning lint a.ini\\fR", "\\fIINI\\fR (FILE)",
          "\\&.starts like a request", "back\\eslash"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(page.find(part), std::string::npos) << page;
    }
    EXPECT_EQ(page.find("levels"), std::string::npos);
}

// Completion knows commands, hidden ones included for finding the path, choices and files.
TEST(ToolManual, CompletionData) {
    Tree tree;
    const std::string bash = bashCompletion(tree.root);
    for (const char* part : {"'tuning|lint') return 0 ;;", "'|levels') return 0 ;;",
                             "'tuning lint|--format') echo '=text json' ;;",
                             "'tuning lint') echo 'file' ;;", "complete -F _zevcam zevcam"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(bash.find(part), std::string::npos) << bash;
    }
    EXPECT_EQ(bash.find("levels:Former"), std::string::npos);  // hidden: not listed
    EXPECT_EQ(zshCompletion(tree.root).rfind("#compdef zevcam\n", 0), 0u);
}

}  // namespace
}  // namespace zevcam::tool::cli
