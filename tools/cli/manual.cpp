/*
 * Turns a CLI11 command tree into manual pages in roff and into completion scripts for bash and
 * zsh, without changing the tree. manPages walks it from the root and gives each command a root,
 * group or single-command page, built from shared section helpers, with wording the tree lacks
 * taken from ManualText. Both completion functions put the output of completionData, shell
 * functions holding the tree's commands and options as case statements, in front of a
 * shell-specific driver that calls them. Hidden commands get no page and are not offered, but
 * completion still recognizes them once typed.
 */
#include "tools/cli/manual.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace zevcam::tool::cli {
namespace {

// The commands below `app` that --help lists (hidden ones have no group). Option groups are
// nameless subcommands, and no commands.
std::vector<const CLI::App*> listedCommands(const CLI::App& app) {
    return app.get_subcommands(
        [](const CLI::App* sub) { return !sub->get_name().empty() && !sub->get_group().empty(); });
}

// Hidden commands are included, for the places that need the tree's real shape rather than what is
// shown to the user.
std::vector<const CLI::App*> allCommands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

std::vector<const CLI::App*> optionGroups(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return sub->get_name().empty(); });
}

// `app`'s options (or positionals) that --help lists; with `groups`, its option groups' after
// its own (an option group's copy of the help flag left out).
std::vector<const CLI::Option*> options(const CLI::App& app, bool positional, bool groups = true) {
    // Something usable both by position and by name counts as a positional only, so it is not
    // listed twice.
    std::vector<const CLI::Option*> out = app.get_options([positional](const CLI::Option* option) {
        return !option->get_group().empty() && option->get_positional() == positional &&
               (positional || option->nonpositional());
    });
    if (!groups) return out;
    for (const CLI::App* group : optionGroups(app)) {
        // The recursion reaches option groups nested inside option groups.
        for (const CLI::Option* option : options(*group, positional)) {
            if (option->get_name(false, false) != "--help") out.push_back(option);
        }
    }
    return out;
}

// Hidden subcommands count: a command whose only subcommands are hidden is still treated as a
// group.
bool isLeaf(const CLI::App& app) {
    return allCommands(app).empty();
}

const CLI::App& rootOf(const CLI::App& app) {
    const CLI::App* root = &app;
    while (root->get_parent() != nullptr) root = root->get_parent();
    return *root;
}

// For a command "a b c" this is "a", and for the root it is empty. It is the key by which the
// guide belonging to a whole family of commands is looked up.
std::string topLevelWord(const CLI::App& app) {
    const CLI::App* top = &app;
    if (top->get_parent() == nullptr) return "";
    while (top->get_parent()->get_parent() != nullptr) top = top->get_parent();
    return top->get_name();
}

// The value an option takes as --help names it ("TEXT:{i420, nv12, nv21} ..."), or "" for a flag.
std::string valueLabel(const CLI::Option& option) {
    if (option.get_type_size() == 0) return "";
    std::string label = option.get_type_name();
    if (!option.get_default_str().empty()) label += "=" + option.get_default_str();
    if (option.get_expected_max() == CLI::detail::expected_max_vector_size) {
        label += " ...";
    } else if (option.get_expected_min() > 1) {
        label += " x " + std::to_string(option.get_expected());
    }
    return label;
}

// The choices of a value ("{i420, nv12, nv21}" in its type name), if any.
std::vector<std::string> choices(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    // Only the first pair of braces is read. When there is no opening brace the second search
    // fails as well, and the result is empty.
    const size_t open = type.find('{');
    const size_t close = type.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return {};
    std::vector<std::string> out;
    std::stringstream list(type.substr(open + 1, close - open - 1));
    std::string item;
    while (std::getline(list, item, ',')) {
        // Spaces are trimmed on both sides, and an item of nothing but spaces becomes empty and is
        // dropped.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// The value's name without its checks: "FILE" of "FILE:{...}".
std::string baseType(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    return type.substr(0, type.find(':'));
}

// What a value is for completion: "" (a flag), "file", "dir", "text" or "=CHOICE CHOICE...".
std::string valueKind(const CLI::Option& option) {
    if (option.get_type_size() == 0) return "";
    // Choices win over the type's name, so a value with a fixed list completes to that list. For
    // {i420, nv12} the result is "=i420 nv12"; the leading "=" is what the shell code tells a list
    // from a plain kind by.
    const std::vector<std::string> listed = choices(option);
    if (!listed.empty()) {
        std::string kind = "=";
        for (const std::string& choice : listed) kind += (kind.size() > 1 ? " " : "") + choice;
        return kind;
    }
    // Types mark a file wherever they appear, while the names below count for positionals only. A
    // new type or positional that takes a file must be added to one of these sets, or it completes
    // as plain text.
    static const std::set<std::string> kFileTypes = {"FILE", "LIB", "LIBZEVCAM", "SHEET"};
    static const std::set<std::string> kFileNames = {"FILE",    "IN",  "OUT", "INI",
                                                     "PICTURE", "LIB", "A",   "B"};
    const std::string type = baseType(option);
    if (type == "DIR") return "dir";
    if (kFileTypes.count(type) != 0) return "file";
    if (option.get_positional() && kFileNames.count(option.get_name(true, false)) != 0) {
        return "file";
    }
    return "text";
}

// Roff text: backslashes escaped, and a line that would read as a request made plain.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // A dot or apostrophe starting a line would be run as a request. The zero-width \& before
        // it prevents that and prints nothing.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// Roff for a name that must read as typed (options, commands): hyphens as minus signs.
std::string literal(const std::string& text) {
    // roff goes first, and the escapes it adds contain no hyphen, so none of them is altered by
    // the second pass. "--json" becomes "\-\-json".
    std::string out;
    for (char c : roff(text)) {
        if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string upper(std::string text) {
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string sentence(std::string text) {
    // Closes a description with a full stop unless it already ends in ".", "!" or "?". Empty text
    // stays empty.
    if (!text.empty() && std::string(".!?").find(text.back()) == std::string::npos) text += '.';
    return text;
}

// Paragraphs separated by blank lines, as .PP-separated roff.
std::string paragraphs(const std::string& text) {
    std::string out;
    std::stringstream in(text);
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        // Leading spaces are removed because roff breaks the line before indented text. The lines
        // "a", "b", a blank one and "c" become two paragraphs, "a b" and "c".
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty()) {
            open = false;
            continue;
        }
        if (!open) out += ".PP\n";
        open = true;
        out += roff(line) + "\n";
    }
    return out;
}

// Lays out one entry under .TP, which takes the next input line as the tag and what follows as the
// indented body. Names, value and "(required)" must therefore stay on one line, with the
// description starting on the next. The font escapes are added around text that literal or roff
// has already treated; passing them through would escape their backslashes.
std::string optionEntry(const CLI::Option& option) {
    std::string names;
    // The name comes back as one comma-separated list of all spellings, which is split so that
    // each can be set in bold.
    std::stringstream list(option.get_name(false, true));
    std::string name;
    while (std::getline(list, name, ',')) {
        names += (names.empty() ? "" : ", ") + std::string("\\fB") + literal(name) + "\\fR";
    }
    std::string entry = ".TP\n" + names;
    const std::string value = valueLabel(option);
    if (!value.empty()) entry += " \\fI" + roff(value) + "\\fR";
    if (option.get_required()) entry += " (required)";
    entry += "\n" + roff(sentence(option.get_description()));
    std::string excludes;
    for (const CLI::Option* other : option.get_excludes()) {
        excludes += (excludes.empty() ? "" : ", ") + std::string("\\fB") +
                    literal(other->get_name(false, false)) + "\\fR";
    }
    if (!excludes.empty()) entry += " Not with " + excludes + ".";
    return entry + "\n";
}

std::string argumentEntry(const CLI::Option& option) {
    std::string entry = ".TP\n\\fI" + roff(option.get_name(true, false)) + "\\fR";
    const std::string type = option.get_type_name();
    if (!type.empty()) entry += " (" + roff(type) + ")";
    return entry + "\n" + roff(sentence(option.get_description())) + "\n";
}

std::string synopsisArguments(const CLI::App& app) {
    std::string out;
    for (const CLI::Option* option : options(app, true)) {
        // The dots go inside the brackets: an optional argument that repeats is shown as
        // "[FILE...]".
        std::string word = "\\fI" + roff(option->get_name(true, false)) + "\\fR";
        if (option->get_expected_max() >= CLI::detail::expected_max_vector_size) word += "...";
        out += " " + (option->get_required() ? word : "[" + word + "]");
    }
    return out;
}

std::string header(const CLI::App& app, const ManualText& text) {
    // The NAME section follows the "name \- summary" form that whatis and apropos index. The
    // summary starts in lower case there, so "Convert a picture" becomes "convert a picture".
    const std::string name = pageName(app);
    std::string summary = app.get_parent() == nullptr ? "the library's jobs from a shell on a host"
                                                      : app.get_description();
    if (!summary.empty()) {
        summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
    }
    // After the title line, .ad l aligns text to the left and .nh turns hyphenation off, so that
    // option and command names are not split.
    return ".TH " + literal(upper(name)) + " 1 \"\" \"zevcam " + roff(text.version) +
           "\" \"zevcam manual\"\n.ad l\n.nh\n.SH NAME\n" + literal(name) + " \\- " +
           roff(summary) + "\n";
}

std::string exitStatusSection(const ManualText& text) {
    std::string out = ".SH EXIT STATUS\n";
    std::stringstream in(text.exitStatus);
    std::string line;
    while (std::getline(in, line)) {
        // Only lines whose first non-space character is a digit become entries; headings and
        // continuation lines are passed over. The code is taken as that single digit. For "  2
        // bad usage", `digit` is 2, the next space is at 3, `gap` is 5, and the entry reads "2"
        // and "bad usage.".
        const size_t digit = line.find_first_not_of(' ');
        if (digit == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[digit]))) {
            continue;
        }
        const size_t gap = line.find_first_not_of(' ', line.find(' ', digit));
        out += ".TP\n.B " + line.substr(digit, 1) + "\n" +
               roff(sentence(line.substr(gap == std::string::npos ? line.size() : gap))) + "\n";
    }
    return out;
}

std::string examplesSection(const std::string& path, const ManualText& text) {
    std::string out;
    for (const Example& example : text.examples) {
        // An example belongs to a page when its path equals the command's exactly, with the empty
        // path standing for the root page. Without a match the heading is left out as well.
        if (example.path != path) continue;
        out += ".PP\n" + roff(sentence(std::string(example.what))) + "\n.PP\n.RS\n.nf\n\\fB" +
               literal(std::string(example.command)) + "\\fR\n.fi\n.RE\n";
    }
    return out.empty() ? out : ".SH EXAMPLES\n" + out;
}

std::string seeAlso(const std::vector<std::string>& pages, const std::string& guide) {
    std::string out = ".SH SEE ALSO\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        // .BR sets its arguments in bold and roman by turns and joins them without a space, so the
        // page name is bold and "(1)," follows directly. The last entry has no comma.
        out += ".BR " + literal(pages[i]) + " (1)" + (i + 1 < pages.size() ? "," : "") + "\n";
    }
    if (!guide.empty()) {
        out += ".PP\n" + roff(guide) + " in the documentation (share/doc/zevcam), with examples.\n";
    }
    return out;
}

std::string globalOptions(const CLI::App& app) {
    std::string out;
    for (const CLI::Option* option : options(rootOf(app), false)) {
        const std::string name = option->get_name(false, false);
        // These two are left out because a command's page is about the options that influence its
        // work; the root page lists them through its own loop.
        if (name == "--help" || name == "--version") continue;
        out += optionEntry(*option);
    }
    return out.empty()
               ? out
               : ".SH GLOBAL OPTIONS\nBefore or after the command; see \\fBzevcam\\fR(1).\n" + out;
}

// Builds the page of a command that has no subcommands. The order of the appends is the order of
// the sections on the page.
std::string commandPage(const CLI::App& app, const ManualText& text) {
    const std::string path = commandPath(app);
    std::string page = header(app, text);
    page += ".SH SYNOPSIS\n\\fB" + literal("zevcam " + path) + "\\fR [\\fIOPTIONS\\fR]" +
            synopsisArguments(app) + "\n";
    page += ".SH DESCRIPTION\n" + roff(sentence(app.get_description())) + "\n";
    // The description callback may be unset, in which case the command's own one-line description
    // stands alone.
    if (text.description) page += paragraphs(text.description(app));
    const auto arguments = options(app, true);
    if (!arguments.empty()) {
        page += ".SH ARGUMENTS\n";
        for (const CLI::Option* option : arguments) page += argumentEntry(*option);
    }
    page += ".SH OPTIONS\n";
    // Option groups are left out by the third argument, as each gets its own subheading below.
    // Leaving it at its default would list their options twice.
    for (const CLI::Option* option : options(app, false, false)) page += optionEntry(*option);
    for (const CLI::App* group : optionGroups(app)) {
        std::string heading = group->get_description();
        // A minimum and maximum of one is how the group states that its options are alternatives,
        // which the heading then says in words.
        if (group->get_require_option_min() == 1 && group->get_require_option_max() == 1) {
            heading += " (exactly one of these)";
        }
        page += ".SS " + roff(heading) + "\n";
        for (const CLI::Option* option : options(*group, false)) {
            if (option->get_name(false, false) != "--help") page += optionEntry(*option);
        }
    }
    page += globalOptions(app);
    page += exitStatusSection(text);
    page += examplesSection(path, text);
    std::vector<std::string> related = {"zevcam"};
    // The parent's page is named only when the parent is a group below the root: the root page is
    // already in the list.
    if (app.get_parent() != nullptr && app.get_parent()->get_parent() != nullptr) {
        related.push_back(pageName(*app.get_parent()));
    }
    page += seeAlso(related, text.guide ? text.guide(topLevelWord(app)) : "");
    return page;
}

// The commands of a group, each with its summary and page.
std::string commandList(const CLI::App& group) {
    std::string out;
    // Groups are flattened: a nested group adds its commands but no entry of its own, and a hidden
    // one drops out together with everything below it.
    for (const CLI::App* command : listedCommands(group)) {
        if (!isLeaf(*command)) {
            out += commandList(*command);
            continue;
        }
        out += ".TP\n\\fB" + literal("zevcam " + commandPath(*command)) + "\\fR\n" +
               roff(sentence(command->get_description())) + " See \\fB" +
               literal(pageName(*command)) + "\\fR(1).\n";
    }
    return out;
}

std::vector<std::string> leafPages(const CLI::App& group) {
    std::vector<std::string> out;
    // Visits the commands in the same order as commandList, so SEE ALSO matches the COMMANDS
    // section.
    for (const CLI::App* command : listedCommands(group)) {
        if (isLeaf(*command)) {
            out.push_back(pageName(*command));
        } else {
            for (const std::string& page : leafPages(*command)) out.push_back(page);
        }
    }
    return out;
}

std::string groupPage(const CLI::App& app, const ManualText& text) {
    const std::string path = commandPath(app);
    std::string page = header(app, text);
    page += ".SH SYNOPSIS\n\\fB" + literal("zevcam " + path) + "\\fR \\fICOMMAND\\fR " +
            "[\\fIOPTIONS\\fR] [\\fIARGUMENTS\\fR]\n";
    page += ".SH DESCRIPTION\n" + roff(sentence(app.get_description())) + "\n";
    page += ".SH COMMANDS\n" + commandList(app);
    page += ".SH OPTIONS\n";
    // Unlike a command's page, the options of option groups are listed here in one run, without
    // subheadings.
    for (const CLI::Option* option : options(app, false)) page += optionEntry(*option);
    page += globalOptions(app);
    page += exitStatusSection(text);
    page += examplesSection(path, text);
    std::vector<std::string> related = {"zevcam"};
    for (const std::string& leaf : leafPages(app)) related.push_back(leaf);
    page += seeAlso(related, text.guide ? text.guide(topLevelWord(app)) : "");
    return page;
}

std::string rootPage(const CLI::App& app, const ManualText& text) {
    std::string page = header(app, text);
    page +=
        ".SH SYNOPSIS\n\\fBzevcam\\fR [\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
        ".br\n\\fBzevcam help\\fR \\fICOMMAND\\fR\n";
    page += ".SH DESCRIPTION\n" + roff(sentence(app.get_description())) + "\n";
    page +=
        ".PP\n\\fBzevcam help\\fR \\fICOMMAND\\fR is \\fBzevcam\\fR \\fICOMMAND\\fR "
        "\\fB\\-\\-help\\fR; every command's page is \\fBzevcam\\-\\fR\\fICOMMAND\\fR(1), "
        "its words joined by hyphens.\n";
    page += ".SH COMMANDS\n";
    // Headings are gathered in order of first appearance, so commands registered under A, B, A
    // give the sections A and B, with both A commands under the first.
    std::vector<std::string> sections;
    for (const CLI::App* command : listedCommands(app)) {
        if (std::find(sections.begin(), sections.end(), command->get_group()) == sections.end()) {
            sections.push_back(command->get_group());
        }
    }
    for (const std::string& section : sections) {
        page += ".SS " + roff(section) + "\n";
        for (const CLI::App* command : listedCommands(app)) {
            if (command->get_group() != section) continue;
            if (isLeaf(*command)) {
                page += ".TP\n\\fB" + literal("zevcam " + commandPath(*command)) + "\\fR\n" +
                        roff(sentence(command->get_description())) + " See \\fB" +
                        literal(pageName(*command)) + "\\fR(1).\n";
            } else {
                page += commandList(*command);
            }
        }
    }
    page += ".SH OPTIONS\nThese go before or after the command.\n";
    // All listed root options appear here, including the help and version flags that globalOptions
    // skips.
    for (const CLI::Option* option : options(app, false)) page += optionEntry(*option);
    for (const auto& [heading, body] : text.rootSections) {
        page += ".SH " + roff(upper(heading)) + "\n" + paragraphs(body);
    }
    page += exitStatusSection(text);
    page += examplesSection("", text);
    page += seeAlso(leafPages(app), "");
    return page;
}

void addPages(const CLI::App& app, const ManualText& text,
              std::map<std::string, std::string>& pages) {
    // Returning here also leaves out everything below a hidden command. The root is exempt from
    // the test, since it belongs to no list of commands.
    if (app.get_parent() != nullptr && app.get_group().empty()) return;  // hidden
    const std::string name = pageName(app) + ".1";
    if (app.get_parent() == nullptr) {
        pages[name] = rootPage(app, text);
    } else if (isLeaf(app)) {
        pages[name] = commandPage(app, text);
    } else {
        pages[name] = groupPage(app, text);
    }
    for (const CLI::App* command : allCommands(app)) addPages(*command, text, pages);
}

// Shell completion: the same data for bash and zsh, as case statements both shells read.
struct Node {
    // The words from the root to the command, joined by spaces; empty for the root. It is the key
    // used in the generated case statements.
    std::string path;
    // Not owned: it points into the tree, which must stay alive while the nodes are in use.
    const CLI::App* app;
};

void collect(const CLI::App& app, std::vector<Node>& nodes) {
    // Parents come before their children. Hidden commands are kept, so that completion goes on
    // working after one has been typed.
    nodes.push_back({commandPath(app), &app});
    for (const CLI::App* command : allCommands(app)) collect(*command, nodes);
}

std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        // Inside single quotes a shell takes everything literally but the quote itself, so each
        // quote closes the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

std::vector<std::string> optionNames(const CLI::Option& option) {
    std::vector<std::string> out;
    // CLI11 stores the names without their dashes, so they are put back here.
    for (const std::string& name : option.get_snames()) out.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) out.push_back("--" + name);
    return out;
}

// One answer stands for all positions, because the scripts do not count arguments. A first
// argument with choices offers those, otherwise a single file argument anywhere is enough to offer
// files, and the rest is plain text. Empty means the command takes no arguments.
std::string argumentsKind(const CLI::App& app) {
    const auto arguments = options(app, true);
    if (arguments.empty()) return "";
    std::string first = valueKind(*arguments.front());
    if (first.rfind('=', 0) == 0) return first;
    for (const CLI::Option* option : arguments) {
        if (valueKind(*option) == "file") return "file";
    }
    return "text";
}

// The shell functions both completions share:
//   _zevcam_node PATH WORD        whether WORD names a command below PATH (hidden ones too)
//   _zevcam_commands PATH         the commands listed below PATH, one "name:summary" a line
//   _zevcam_options PATH          PATH's options and the global ones
//   _zevcam_value PATH OPTION     what OPTION takes: "" (a flag), file, dir, text or =CHOICES
//   _zevcam_arguments PATH        what PATH's arguments take, likewise
std::string completionData(const CLI::App& root) {
    std::vector<Node> nodes;
    collect(root, nodes);
    std::vector<std::string> globals;
    std::vector<std::pair<std::string, std::string>> globalValues;
    for (const CLI::Option* option : options(root, false)) {
        const std::string kind = valueKind(*option);
        for (const std::string& name : optionNames(*option)) {
            // The help flag is kept out of the shared list because the loop over the nodes already
            // adds each command's own listed options.
            if (name == "--version" || name == "--help" || name == "-h") continue;
            globals.push_back(name);
            if (!kind.empty()) globalValues.emplace_back(name, kind);
        }
    }
    std::string node = "_zevcam_node() {\n    case \"$1|$2\" in\n";
    std::string commands = "_zevcam_commands() {\n    case \"$1\" in\n";
    std::string opts = "_zevcam_options() {\n    case \"$1\" in\n";
    std::string values = "_zevcam_value() {\n    case \"$1|$2\" in\n";
    std::string arguments = "_zevcam_arguments() {\n    case \"$1\" in\n";
    for (const Node& n : nodes) {
        const std::string key = shellWord(n.path);
        for (const CLI::App* command : allCommands(*n.app)) {
            // The bar inside the quotes is an ordinary character, not the case statement's
            // separator. For the root, whose path is empty, the pattern is '|name'.
            node += "        " + shellWord(n.path + "|" + command->get_name()) + ") return 0 ;;\n";
        }
        const auto listed = listedCommands(*n.app);
        if (!listed.empty()) {
            std::string lines;
            for (const CLI::App* command : listed) {
                // The first colon separates name from summary for both shells, so a command's name
                // must not contain one.
                lines += (lines.empty() ? "" : "\n") + command->get_name() + ":" +
                         command->get_description();
            }
            commands += "        " + key + ") printf '%s\\n' " + shellWord(lines) + " ;;\n";
        }
        std::vector<std::string> names;
        for (const CLI::Option* option : options(*n.app, false)) {
            const std::string kind = valueKind(*option);
            for (const std::string& name : optionNames(*option)) {
                names.push_back(name);
                if (!kind.empty()) {
                    values += "        " + shellWord(n.path + "|" + name) + ") echo " +
                              shellWord(kind) + " ;;\n";
                }
            }
        }
        // The root already has these among its own options, so adding them there would repeat
        // them.
        if (n.app != &root) {
            for (const std::string& global : globals) names.push_back(global);
        }
        opts += "        " + key + ") echo " + shellWord(join(names)) + " ;;\n";
        const std::string kind = argumentsKind(*n.app);
        if (!kind.empty()) arguments += "        " + key + ") echo " + shellWord(kind) + " ;;\n";
    }
    // These patterns accept a global option after any command path. They must come after the exact
    // ones, since a case statement takes the first match and a command's own option of the same
    // name has to win.
    for (const auto& [name, kind] : globalValues) {
        values += "        *" + shellWord("|" + name) + ") echo " + shellWord(kind) + " ;;\n";
    }
    const std::string end = "    esac\n}\n";
    // Only _zevcam_node answers through its exit status, so it needs the final "return 1" for
    // words that are no command. The others answer by printing, and print nothing when no case
    // matches.
    return node + "    esac\n    return 1\n}\n" + commands + end + opts + end + values + end +
           arguments + end;
}

}  // namespace

std::string commandPath(const CLI::App& app) {
    std::vector<std::string> names;
    // Climbs from the command to the root and stops before adding the root's own name, so the
    // root's path is empty. Inserting at the front restores the order in which the words are
    // typed.
    for (const CLI::App* a = &app; a != nullptr && a->get_parent() != nullptr; a = a->get_parent()) {
        names.insert(names.begin(), a->get_name());
    }
    return join(names);
}

std::string pageName(const CLI::App& app) {
    std::string name = "zevcam";
    // Splitting on spaces turns the path "a b" into "zevcam-a-b"; the root's empty path leaves
    // "zevcam".
    std::stringstream words(commandPath(app));
    std::string word;
    while (words >> word) name += "-" + word;
    return name;
}

std::map<std::string, std::string> manPages(const CLI::App& root, const ManualText& text) {
    // Keyed by file name, such as "zevcam-a-b.1", with the page's roff text as the value.
    std::map<std::string, std::string> pages;
    addPages(root, text, pages);
    return pages;
}

// The driver first rebuilds the command path from the words before the cursor, adding each word
// that names a command below the path so far. It then tries, in this order, a value for the option
// just before the cursor, option names when the current word starts with a dash, subcommands, and
// arguments. The test COMP_CWORD > 1 keeps the program's own name from being looked up as an
// option. The raw string needs its "sh" delimiter because the script itself contains a parenthesis
// followed by a quote.
std::string bashCompletion(const CLI::App& root) {
    return "# bash completion for zevcam, written by its build from the tool's own option\n"
           "# definitions. Commands, options, their choices and file arguments.\n\n" +
           completionData(root) +
           R"sh(_zevcam_take() {
    case $1 in
        file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")) ;;
        dir) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
        =*) COMPREPLY=($(compgen -W "${1#=}" -- "$cur")) ;;
        *) COMPREPLY=() ;;
    esac
}
_zevcam() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev= cmdpath= word i takes commands
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if _zevcam_node "$cmdpath" "$word"; then cmdpath=${cmdpath:+$cmdpath }$word; fi
    done
    takes=$(_zevcam_value "$cmdpath" "$prev")
    if ((COMP_CWORD > 1)) && [[ -n $takes ]]; then _zevcam_take "$takes"; return; fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_zevcam_options "$cmdpath")" -- "$cur"))
        return
    fi
    commands=$(_zevcam_commands "$cmdpath" | cut -d: -f1)
    if [[ -n $commands ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    _zevcam_take "$(_zevcam_arguments "$cmdpath")"
}
complete -F _zevcam zevcam
)sh";
}

// Follows the same steps as the bash driver, with zsh's differences: `words` counts from 1, so the
// loop starts at 2; ${=...} asks for the word splitting that zsh does not do by itself; and
// _describe takes the "name:summary" lines whole and shows the summaries. The "#compdef" line must
// stay first, as zsh's completion system reads it there to tie the script to the command.
std::string zshCompletion(const CLI::App& root) {
    return "#compdef zevcam\n# zsh completion for zevcam, written by its build from the tool's "
           "own option\n# definitions. Commands, options, their choices and file arguments.\n\n" +
           completionData(root) +
           R"sh(_zevcam_take() {
    case $1 in
        file) _files ;;
        dir) _files -/ ;;
        =*) compadd -- ${=${1#=}} ;;
        text) _message value ;;
    esac
}
_zevcam() {
    local cmdpath= word i takes cur=${words[CURRENT]} prev=${words[CURRENT-1]}
    local -a commands
    for ((i = 2; i < CURRENT; i++)); do
        word=${words[i]}
        if _zevcam_node "$cmdpath" "$word"; then cmdpath=${cmdpath:+$cmdpath }$word; fi
    done
    takes=$(_zevcam_value "$cmdpath" "$prev")
    if ((CURRENT > 2)) && [[ -n $takes ]]; then _zevcam_take "$takes"; return; fi
    if [[ $cur == -* ]]; then
        compadd -- ${=$(_zevcam_options "$cmdpath")}
        return
    fi
    commands=(${(f)"$(_zevcam_commands "$cmdpath")"})
    if (($#commands)); then
        _describe -t commands 'zevcam command' commands
        return
    fi
    _zevcam_take "$(_zevcam_arguments "$cmdpath")"
}
_zevcam "$@"
)sh";
}

}  // namespace zevcam::tool::cli
