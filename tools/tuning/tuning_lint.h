// Lint of tuning files: the mistakes that make the library read something other than what a
// tuning file seems to say, each with its line and a stable check name, as data. The list items
// are judged by the library's own scanners (zevcam_tuning_internal).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tuning/tuning_queries.h"
#include <zevcfg_ini/ini_origins.h>
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::tool::queries {

enum class Severity { kWarning, kError };

struct Finding {
    Origin origin;
    Severity severity = Severity::kWarning;
    std::string_view check;  // the check's stable name ("blank-in-list", ...), of lintCheckNames()
    std::string message;     // one sentence

    bool operator==(const Finding&) const = default;
};

// Every check's name, in the order of the list in lint()'s comment.
const std::vector<std::string_view>& lintCheckNames();

// What lint checks besides the file itself. Lists are found by key ("section.name"); with
// `namingRules`, also by their names: "steps" or "…_steps" is an ISO step list, "index_steps"
// or "…_index_steps" an index step list, "levels" or "…_levels" a level list, "etm" or "…_etm"
// an exposure-time-multiple list. The base section of a step list is the section that holds it.
struct LintOptions {
    std::vector<std::string> isoSteps;
    std::vector<std::string> indexSteps;
    std::vector<std::string> levels;
    std::vector<std::string> etm;
    bool namingRules = true;
    // How a parameter is read, by name, as in Query::defaults (only the type counts).
    std::map<std::string, Value> readAs;
    // Checks left out, by name.
    std::set<std::string, std::less<>> ignore;
};

// Every finding, in line order, each once:
// - syntax-error, duplicate-key (errors): a line the INI source refuses, from `problems` (a
//   repeated key names the line that gave it first)
//   (zevcfg::ini::loadStringTolerant); repeated-section (error): a "[section]" opened again;
// - blank-in-list, unknown-section (errors): a step-list item with blanks around it, or naming
//   no section; empty-item, repeated-item (warnings): an empty item, a section listed twice;
// - missing-step-iso, bad-step-iso (errors): a section of an ISO list without step_iso, or one
//   that is not an integer or is -1; repeated-threshold (error): two sections of one list with
//   the same threshold (both named); zero-threshold (warning): a threshold of 0;
// - index-zero-is-no-step (warning): position 0 of an index list names a section that sets a
//   value otherwise than the base: decision's 0 for no step reads it too;
// - orphaned-section (warning): a section that looks like a step (it has step_iso, or a list
//   item names it but for blanks) and that no step list reaches; its keys are checked as well
//   (for a blank, said within the blank-in-list finding unless that check is left out);
// - misspelt-key (error): a key of a step section that its base lacks, within two edits of a
//   base key (named); key-not-in-base (warning): one that is not;
// - type-mismatch (error): a value of a type other than its base value's (integer, float or
//   text), or than the type `readAs` gives;
// - long-key (error): a key over 63 characters (other than a step_iso, read without that limit);
// - unread-list-item, partly-read-item (warnings): a level or multiple list item that the
//   library skips or counts as 1.0, or reads only in part ("1..a", "1-4", "2*3.5");
// - missing-list (error): a list key given in `options` that the file lacks (said on the first
//   refused line of its section, when one is refused: that line may hold it).
// Near-linear in the size of the file and the number of findings.
std::vector<Finding> lint(const Provider& ini, const LintOptions& options,
                          const std::vector<zevcfg::ini::LoadProblem>& problems = {});

// As lint, handing each finding to `visit` in turn, in the same order, rather than returning them
// all: what a caller that prints them as they come holds is the finding at hand.
void lintEach(const Provider& ini, const LintOptions& options,
              const std::function<void(const Finding&)>& visit,
              const std::vector<zevcfg::ini::LoadProblem>& problems = {});

// True when `findings` hold an error: the lint command's exit status 1.
bool hasErrors(const std::vector<Finding>& findings);

// "file:line: error: message [check]" (or "warning").
std::string formatFinding(const Finding& finding);

}  // namespace zevcam::tool::queries
