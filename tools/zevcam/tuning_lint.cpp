// tuning lint INI: the mistakes that make the library read something other than what a tuning
// file seems to say, each as "file:line: severity: sentence [check]", then a summary line on
// standard error ("cam.ini: 3 errors, 2 warnings", "cam.ini: no findings"). Lines the INI source
// refuses are findings like the others, and the rest of the file is still checked. Exits 1 when
// one is an error (with --warnings-as-errors, a warning too), 0 otherwise.

#include "tools/tuning/tuning_lint.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/tuning/tuning_file.h"
#include "tools/tuning/tuning_query_options.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_lint_command {
namespace {

// Checks a tuning file and turns the findings into output and an exit code. Most options write
// straight into the LintOptions that the library call takes; the rest are collected as plain lists
// and moved over by the parse callback, once they can be checked against each other. The run loads
// the file tolerantly, keeping the refused lines as problems, and passes those to the linter
// together with the parsed content.
struct TuningLintOptions {
    std::string ini;
    queries::LintOptions lint;
    std::vector<std::string> ints;
    std::vector<std::string> floats;
    std::vector<std::string> ignore;
    bool noNamingRules = false;
    bool all = false;
    bool warningsAsErrors = false;
    bool json = false;
};

int runTuningLint(const TuningLintOptions& options) {
    std::string error;
    std::vector<zevcfg::ini::LoadProblem> problems;
    // A null result means that the file could not be loaded at all; refused lines do not end the
    // run but come back in problems.
    const queries::Provider ini = loadTuningFileTolerant(options.ini, error, problems);
    if (!ini) {
        printError(error);
        return kExitFailure;
    }
    const std::string name = displayName(options.ini, false);
    // JSON output takes the complete set of findings at once, so this branch uses lint, while the
    // text branch below uses lintEach.
    if (options.json) {
        return printFindings(name, queries::lint(ini, options.lint, problems), true,
                             options.warningsAsErrors);
    }
    // Printed as they come: a file written all wrong has a finding every few dozen bytes.
    FindingsPrinter printer(name, options.warningsAsErrors);
    // The linter calls back for each finding and the printer writes it out; the printer must
    // outlive this call, as the closure holds a reference to it.
    queries::lintEach(
        ini, options.lint, [&printer](const queries::Finding& finding) { printer.add(finding); },
        problems);
    // The exit code depends on all the findings added, so it is known only here, after the last
    // one.
    return printer.finish();
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningLintOptions>();
    app.add_option("INI", options->ini, "Tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    // Captures app by reference, which is fine because the helper is used only inside setup. The
    // targets are fields of the shared options and so last until the parse fills them.
    const auto key = [&app](const std::string& name, std::vector<std::string>& target,
                            const std::string& description) {
        cli::addRepeatable(app, name, target, description + " (repeatable)")
            ->type_name("KEY")
            ->check(cli::nonEmpty());
    };
    key("--steps-from", options->lint.isoSteps,
        "Check the ISO step list at KEY (section.name); its section is the base section");
    key("--index-steps-from", options->lint.indexSteps,
        "Check the step list at KEY whose steps are keyed by position");
    key("--levels", options->lint.levels, "Check the level list at KEY (1..4,7)");
    key("--etm", options->lint.etm, "Check the exposure-time-multiple list at KEY (1,@2*3)");
    CLI::Option* all =
        app.add_flag("--all", options->all,
                     "Check every list the naming rules find besides those named (the default)");
    // Contradicts --all, so giving both is a parse error instead of one silently winning.
    app.add_flag("--no-naming-rules", options->noNamingRules,
                 "Check only the lists named by the options above, not also those found by "
                 "name: steps or *_steps (ISO steps), index_steps or *_index_steps, levels or "
                 "*_levels, etm or *_etm")
        ->excludes(all);
    app.add_flag("--warnings-as-errors", options->warningsAsErrors,
                 "Exit 1 on warnings too, not only on errors");
    cli::addRepeatable(app, "--int", options->ints,
                       "NAME is read as a 32-bit integer: every value of it must be one "
                       "(repeatable)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--float", options->floats,
                       "NAME is read as a float: every value of it must read as one (repeatable)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    // Joined once for both the help text and the error message, so the two name the same checks.
    std::string checks;
    for (const std::string& name : lintCheckChoices())
        checks += (checks.empty() ? "" : ", ") + name;
    cli::addRepeatable(app, "--ignore", options->ignore,
                       "Leave out the findings of the check NAME, the name in brackets after "
                       "each finding (repeatable): " +
                           checks)
        ->type_name("NAME")
        ->check(CLI::Validator(
            [checks](const std::string& name) {
                const std::vector<std::string> names = lintCheckChoices();
                if (std::find(names.begin(), names.end(), name) != names.end())
                    return std::string();
                return "'" + name + "' is no check of lint: one of " + checks;
            },
            ""));
    cli::addJsonFlag(app, options->json);
    // These steps need the whole command line: --int and --float may come in either order, so a
    // clash between them can be seen only when both lists are complete.
    app.parse_complete_callback([options] {
        for (const std::string& name : options->ints) {
            // Both lists end up in one map keyed by name. Without this test, a name given to both
            // would keep only the float entry, which is written last.
            if (std::find(options->floats.begin(), options->floats.end(), name) !=
                options->floats.end()) {
                throw CLI::ValidationError("--float",
                                           name + " is read as an integer by --int already");
            }
        }
        options->lint.namingRules = !options->noNamingRules;
        // The type of the stored zero is what tells the two apart: an int32_t for --int, a float
        // for --float. Naming a parameter twice with the same option just writes the same entry
        // again.
        for (const std::string& name : options->ints) options->lint.readAs[name] = int32_t{0};
        for (const std::string& name : options->floats) options->lint.readAs[name] = 0.0f;
        options->lint.ignore.insert(options->ignore.begin(), options->ignore.end());
    });
    return [options] { return runTuningLint(*options); };
}

}  // namespace zevcam::tool::tuning_lint_command
