/*
 * Turns command-line options into tuning queries and prints what those queries answer, as text,
 * CSV or JSON. addQueryOptions binds the options and checks their combinations once parsing ends;
 * makeQueries then builds one Query per step list, and prepareTable builds a query's step table
 * and fills in its parameter types. That preparation has to come before the values are resolved,
 * because the type of a default decides how a parameter is read and labelled. The printers take
 * the query beside its results, as the base section, the list's key and the inferred types come
 * from there. printGot and the findings printers also return the exit status.
 */
#include "tools/tuning/tuning_query_options.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "tools/cli/cli.h"
#include "tools/cli/numbers.h"
#include "tools/tuning/library_log.h"
#include "tools/tuning/tuning_file.h"

namespace zevcam::tool {

using queries::Decided;
using queries::Difference;
using queries::Explanation;
using queries::Finding;
using queries::From;
using queries::Severity;
using queries::StepRange;

namespace {

// "iso" or "index": what the values of a query's runs are.
std::string valueWord(const queries::Query& query) {
    return query.byIndex ? "index" : "iso";
}

// A value marked as the text tables show it: "2*" from the base section.
std::string markedValue(const Decided& decided) {
    const std::string shown = formatShown(decided.value);
    return decided.from == From::kBase ? shown + "*" : shown;
}

// The notes of `decided` that `printed` does not hold yet, added to it, each as "note: ...".
void printNewNotes(const Decided& decided, std::unordered_set<std::string>& printed,
                   const char* indent) {
    // insert tells whether the note was new, so a note shared by many cells is printed once for as
    // long as the caller passes the same `printed` set.
    for (const std::string& note : decided.notes) {
        if (printed.insert(note).second) std::printf("%snote: %s\n", indent, note.c_str());
    }
}

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
    // A field without special characters goes out unquoted, and an empty one as nothing at all
    // between its commas.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is written twice: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void printCsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += csvField(fields[i]);
    }
    std::printf("%s\n", line.c_str());
}

// Prints one run as a heading and an aligned list of its parameters. With `one` the heading names
// the single value asked for, as in "iso 150 (101..200): step 200 (S)"; without it the run itself
// is the subject, as in "iso 101..200: step 200 (S)".
void printExplanation(const Explanation& explanation, bool one, const std::string& word) {
    if (one) {
        std::printf("%s %d (%s): %s\n", word.c_str(), explanation.value,
                    formatValues(explanation.range).c_str(), formatStep(explanation.range).c_str());
    } else {
        std::printf("%s %s: %s\n", word.c_str(), formatValues(explanation.range).c_str(),
                    formatStep(explanation.range).c_str());
    }
    // A first pass over the parameters finds the widest name and value, so that the second can
    // line up the "=" signs and the sources. Widths count bytes, as printf's padding does.
    size_t nameWidth = 0;
    size_t valueWidth = 0;
    for (const auto& decided : explanation.parameters) {
        nameWidth = std::max(nameWidth, decided.parameter.size());
        valueWidth = std::max(valueWidth, formatShown(decided.value).size());
    }
    for (const auto& decided : explanation.parameters) {
        const std::string value = formatShown(decided.value);
        // The "*" in the format takes its width as an int, hence the casts from size_t.
        std::printf("  %-*s = %-*s  %s\n", static_cast<int>(nameWidth), decided.parameter.c_str(),
                    static_cast<int>(valueWidth), value.c_str(), formatSource(decided).c_str());
        for (const std::string& note : decided.notes) std::printf("    note: %s\n", note.c_str());
    }
}

// One file's half of a difference. It starts from decidedJson and drops the parameter's name and
// type, which printDiff writes once for both halves, then adds the step that this file chose.
Json sideJson(const queries::Query& query, const StepRange& range, const Decided& decided) {
    Json side = decidedJson(query, decided);
    side.erase("parameter");
    side.erase("type");
    side.erase("inferred");
    side["step"] = range.step;
    side["step_section"] = range.section ? Json(*range.section) : Json();
    return side;
}

}  // namespace

// Binds the options to the members of `options`, so that object has to outlive the parse; the
// callback set at the end holds a share of it. `several` decides whether a command may take more
// than one step list. An app keeps a single parse-complete callback, so a command's own check is
// passed in as `alsoCheck`: setting another callback on the app would replace the checks made
// here.
void addQueryOptions(CLI::App& app, const std::shared_ptr<QueryOptions>& options,
                     std::function<void()> alsoCheck, bool several) {
    app.add_option("PARAM", options->parameters,
                   "Parameters to resolve (default: every key of the base section, then those "
                   "that only the step sections have)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    CLI::App* steps = app.add_option_group("steps", "The sections of the step table");
    CLI::Option* stepList =
        steps->add_option("--steps", options->steps,
                          "Comma-separated section names, each with a SECTION.step_iso threshold");
    const std::string fromHelp =
        "The INI key (section.name) whose value is that list; its section is the base section "
        "unless --section names another";
    if (several) {
        cli::addRepeatable(*steps, "--steps-from", options->stepsFrom,
                           fromHelp + " (repeatable: each list in turn)")
            ->type_name("KEY")
            ->check(cli::nonEmpty());
        steps->add_flag("--all", options->all,
                        "Every step list of the file, in line order: keys named steps or *_steps "
                        "(by ISO value) and index_steps or *_index_steps (by position)");
        // CLI11 reads a maximum of 0 as no limit, so the group asks for at least one of its
        // options here. Mixed uses such as --steps with --all therefore get past the group and are
        // turned down in the callback below, with messages of their own.
        steps->require_option(1, several ? 0 : 1);
    } else {
        // The target is a vector here too, so the single value has to be enforced: with the Throw
        // policy a second --steps-from is an error and is not added to the list.
        steps->add_option("--steps-from", options->stepsFrom, fromHelp)
            ->type_name("KEY")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
            ->check(cli::nonEmpty());
        // Exactly one option of the group, so --steps and --steps-from already exclude each other
        // at this point.
        steps->require_option(1);
    }
    app.add_flag("--by-index", options->byIndex,
                 "Key the steps by their position in the list (0, 1, ...) instead of step_iso");
    app.add_flag("--down", options->down,
                 "Choose the largest step not above the value (default: the smallest not below "
                 "it)");
    CLI::Option* section =
        app.add_option("--section", options->section, "The base section of the parameters")
            ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--int", options->ints,
                       "Read NAME as a 32-bit integer with default 0 (repeatable; the others are "
                       "read as their base value reads: an integer, a float or a text)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--float", options->floats,
                       "Read NAME as a float with default 0 (repeatable)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    // Runs after all options are read, when counts and values are final. The captured Option
    // pointers belong to the app, which also holds this callback. A ValidationError thrown here
    // makes the parse fail like any other bad option.
    app.parse_complete_callback([options, stepList, section, alsoCheck = std::move(alsoCheck)] {
        // makeQueries goes by this flag and not by whether `steps` is empty, so a list given as an
        // empty text still counts as given.
        options->stepsGiven = stepList->count() > 0;
        // A list typed on the command line has no key, so there is no section to fall back on as
        // the base, unlike with --steps-from.
        if (options->stepsGiven && section->count() == 0) {
            throw CLI::ValidationError("--section", "--steps needs --section: the base section");
        }
        if (options->stepsGiven && (options->all || !options->stepsFrom.empty())) {
            throw CLI::ValidationError("--steps",
                                       "--steps names the list itself: no --steps-from "
                                       "or --all beside it");
        }
        if (options->all && !options->stepsFrom.empty()) {
            throw CLI::ValidationError("--all",
                                       "--all takes every list: no --steps-from beside it");
        }
        // A name in both lists would have two types. baseQuery writes the floats after the
        // integers, so without this check the float would win without a word.
        for (const std::string& name : options->ints) {
            if (std::find(options->floats.begin(), options->floats.end(), name) !=
                options->floats.end()) {
                throw CLI::ValidationError("--float",
                                           name + " is read as an integer by --int already");
            }
        }
        // Comes last, so the extra check can rely on stepsGiven and on the combinations ruled out
        // above. An empty function is skipped.
        if (alsoCheck) alsoCheck();
    });
}

namespace {

// Fills in what does not depend on a step list. The caller still has to set `steps` and, for a
// list read from a key, also stepsKey, the keying and possibly the section.
queries::Query baseQuery(const QueryOptions& options, const queries::Provider& ini) {
    queries::Query query;
    query.ini = ini;
    query.byIndex = options.byIndex;
    query.down = options.down;
    query.section = options.section;
    query.parameters = options.parameters;
    // The alternative held by the variant is what matters: int32_t{0} has the parameter read as an
    // integer, 0.0f as a float. The zero is also the value reported when neither section sets it.
    for (const std::string& name : options.ints) query.defaults[name] = int32_t{0};
    for (const std::string& name : options.floats) query.defaults[name] = 0.0f;
    return query;
}

// `name` itself, or a name ending in '_' and `word`: lint's naming rules.
bool isNamed(std::string_view name, std::string_view word) {
    // For the word "steps", "steps" and "nr_steps" match while "nrsteps" does not, for want of the
    // '_'. The size has to be strictly greater before the character in front of the word is looked
    // at, or that index would wrap below zero.
    if (name == word) return true;
    return name.size() > word.size() && name.ends_with(word) &&
           name[name.size() - word.size() - 1] == '_';
}

}  // namespace

// Builds one query per step list, in the order the lists are found or named. The first failure
// sets `error` and gives up the whole set, so a caller gets every query or none. `error` is left
// untouched on success.
std::optional<std::vector<queries::Query>> makeQueries(const QueryOptions& options,
                                                       const queries::Provider& ini,
                                                       const std::string& path, std::string& error) {
    std::vector<queries::Query> queries;
    // The list is used as typed and has no key, so stepsKey stays empty. listName and the JSON
    // printers take an empty stepsKey to mean --steps.
    if (options.stepsGiven) {
        queries.push_back(baseQuery(options, ini));
        queries.back().steps = options.steps;
        return queries;
    }
    const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(ini);
    // The lists: those named, or every one the naming rules find, with how each is keyed.
    std::vector<std::pair<zevcfg::ini::KeyView, bool>> lists;
    if (options.all) {
        // A source without records gives no keys, and so ends in the same error as a file without
        // lists.
        for (size_t i = 0; records != nullptr && i < records->keyCount(); ++i) {
            const zevcfg::ini::KeyView key = records->key(i);
            // Has to be tested before "steps": a name like nr_index_steps also ends in "_steps",
            // and the other test would take it for a list keyed by ISO value.
            if (isNamed(key.name, "index_steps")) {
                lists.emplace_back(key, true);
            } else if (isNamed(key.name, "steps")) {
                // With --by-index, lists with a plain steps name are keyed by position as well.
                lists.emplace_back(key, options.byIndex);
            }
        }
        if (lists.empty()) {
            error = path + " has no step list (--all: keys named steps, *_steps, index_steps or " +
                    "*_index_steps)";
            return std::nullopt;
        }
    }
    // One key that is not found ends the run with an error, even if the others exist. The parse
    // has already ruled out --all beside --steps-from, so `lists` is filled by only one of the two
    // loops.
    for (const std::string& key : options.stepsFrom) {
        const std::optional<zevcfg::ini::KeyView> list =
            records != nullptr ? records->find(key) : std::nullopt;
        if (!list) {
            error = path;
            error.append(" has no key ").append(key).append(" (--steps-from)");
            return std::nullopt;
        }
        // Named as lint's naming rules name an index list, it is one.
        lists.emplace_back(*list, options.byIndex || isNamed(list->name, "index_steps"));
    }
    // Several lists of one file share one index of its keys by section.
    const auto sectionKeys =
        lists.size() > 1 ? std::make_shared<const queries::SectionKeys>(queries::sectionKeysOf(ini))
                         : nullptr;
    for (const auto& [list, byIndex] : lists) {
        // Each list gets a fresh query, so a section taken from one list's key does not carry over
        // to the next.
        queries::Query query = baseQuery(options, ini);
        query.sectionKeys = sectionKeys;
        query.byIndex = byIndex;
        // Keeps the list's own key so that it can be left out of the parameters: it often sits in
        // the base section, where it would otherwise be resolved like a tuning value.
        query.stepsKey = std::string(list.section) + "." + std::string(list.name);
        // Without --section the base is the section that holds the list: a list at nr.steps
        // resolves the parameters of nr. A key set before any section header offers no such name,
        // so the user has to give one.
        if (query.section.empty()) {
            if (list.section.empty()) {
                error = query.stepsKey + " is set before any section: name the base section " +
                        "with --section";
                return std::nullopt;
            }
            query.section = list.section;
        }
        query.steps = list.value;
        queries.push_back(std::move(query));
    }
    return queries;
}

// Loads the file and makes its queries, printing any error itself. A caller that gets nullopt has
// only to choose its exit status.
std::optional<std::vector<queries::Query>> loadQueries(const QueryOptions& options,
                                                       const std::string& path,
                                                       const std::string& tag) {
    std::string error;
    const queries::Provider ini = loadTuningFile(path, error);
    if (!ini) {
        printError(error);
        return std::nullopt;
    }
    std::optional<std::vector<queries::Query>> queries = makeQueries(options, ini, path, error);
    if (!queries) {
        printError(error);
        return std::nullopt;
    }
    // The tag goes on after the queries are built and replaces the default one in Query; it is
    // what the library is given for its log lines.
    for (queries::Query& query : *queries) query.tag = tag;
    return queries;
}

// For commands that take one list. It relies on a successful loadQueries giving at least one
// query, which holds because the option group requires a list to be named; any further queries are
// dropped.
std::optional<queries::Query> loadQuery(const QueryOptions& options, const std::string& path,
                                        const std::string& tag) {
    std::optional<std::vector<queries::Query>> queries = loadQueries(options, path, tag);
    if (!queries) return std::nullopt;
    return std::move(queries->front());
}

// Builds the table of `query` and completes the query itself, which is why it takes it by
// non-const reference. Call it before the query is resolved or printed: until inferTypes has run,
// a parameter without --int or --float has no default and counts as text.
StepTable prepareTable(queries::Query& query) {
    StepTable table;
    {
        // The block limits the gathering to the table's build. The lines are taken and reported
        // inside it, before the types are inferred.
        GatheredLog log;
        table = queries::buildTable(query);
        reportTableLines(query, log.take());
    }
    // Needs the finished table, since a parameter that the base section lacks takes its type from
    // the first step section that sets it.
    queries::inferTypes(query, table);
    return table;
}

std::string listName(const queries::Query& query) {
    return query.stepsKey.empty() ? "--steps" : query.stepsKey;
}

// The type follows from which alternative the default holds, as that is what chooses the decided
// read. A parameter without a default is read as text, so it gets the same answer as one whose
// default is a string.
std::string readTypeOf(const queries::Query& query, const std::string& parameter) {
    const auto it = query.defaults.find(parameter);
    if (it == query.defaults.end() || std::holds_alternative<std::string>(it->second)) {
        return "str";
    }
    return std::holds_alternative<int32_t>(it->second) ? "int" : "float";
}

// Makes an empty text visible as "" in the aligned output. The CSV printers call formatValue
// instead and leave the field empty.
std::string formatShown(const queries::Value& value) {
    std::string text = queries::formatValue(value);
    return text.empty() ? "\"\"" : text;
}

// The ends of the int32_t range stand for open ends: INT32_MIN to 100 gives "..100", 101 to 200
// gives "101..200", 401 to INT32_MAX gives "401..". The open ends are tested first, so the extreme
// numbers are not printed as if they were real limits.
std::string formatValues(const StepRange& range) {
    const bool openBelow = range.low == INT32_MIN;
    const bool openAbove = range.high == INT32_MAX;
    if (openBelow && openAbove) return "all";
    if (openBelow) return ".." + std::to_string(range.high);
    if (openAbove) return std::to_string(range.low) + "..";
    if (range.low == range.high) return std::to_string(range.low);
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

// A run without a section reads as "step 0 (none)", where 0 is what decision answers when it finds
// no step.
std::string formatStep(const StepRange& range) {
    return "step " + std::to_string(range.step) + " (" +
           (range.section ? *range.section : std::string("none")) + ")";
}

// The origin is tested along with `from`, so it is not dereferenced when empty; a value without a
// known place is described as the default. decidedJson and the long CSV apply the same rule.
std::string formatSource(const Decided& decided) {
    if (decided.from == From::kDefault || !decided.origin) return "default (absent)";
    return decided.key + " at " + queries::formatOrigin(*decided.origin) +
           (decided.from == From::kStep ? " (step)" : " (base)");
}

Json stepsJson(const StepTable& table) {
    Json steps = Json::array();
    for (const auto& [key, section] : table) {
        steps.push_back(Json{{"step", key}, {"section", section}});
    }
    return steps;
}

// An open end becomes null, so a reader need not know the int32_t limits: INT32_MIN to 100 gives
// low null and high 100. The section is null when the table has none for the step.
Json rangeJson(const StepRange& range) {
    return Json{{"low", range.low == INT32_MIN ? Json() : Json(range.low)},
                {"high", range.high == INT32_MAX ? Json() : Json(range.high)},
                {"step", range.step},
                {"step_section", range.section ? Json(*range.section) : Json()},
                {"no_step", range.noStep}};
}

// The common JSON form of one decided value. sideJson and sweepJson remove the fields that they
// state elsewhere, and printGot picks single ones, so renaming a field here means changing those
// places too.
Json decidedJson(const queries::Query& query, const Decided& decided) {
    Json value;
    if (const auto* text = std::get_if<std::string>(&decided.value)) {
        value = *text;
    } else if (const auto* integer = std::get_if<int32_t>(&decided.value)) {
        value = *integer;
    } else {
        // A plain cast to double would print the float 0.1 as 0.10000000149011612.
        value = shortestDouble(std::get<float>(decided.value));
    }
    // Key and origin are given together or are both null, so a reader can test either one. The
    // value and the notes are present in both cases.
    const bool fromKey = decided.from != From::kDefault && decided.origin;
    Json origin;
    if (fromKey) origin = Json{{"file", decided.origin->source}, {"line", decided.origin->line}};
    return Json{{"parameter", decided.parameter},
                {"type", readTypeOf(query, decided.parameter)},
                {"inferred", query.inferred.count(decided.parameter) != 0},
                {"value", value},
                {"from", decided.from == From::kStep   ? "step"
                         : decided.from == From::kBase ? "base"
                                                       : "default"},
                {"key", fromKey ? Json(decided.key) : Json()},
                {"origin", origin},
                {"notes", decided.notes}};
}

namespace {

// "types inferred from nr: strength int, radius float, mode str"; empty when none was.
std::string inferredLine(const queries::Query& query, const std::vector<std::string>& names) {
    // Keeps the order of `names`, not the sorted order of the inferred set, and skips parameters
    // typed by --int or --float. With nothing inferred it returns an empty text, which the caller
    // takes as the sign to print no line.
    std::string line;
    for (const std::string& name : names) {
        if (query.inferred.count(name) == 0) continue;
        line += (line.empty() ? "" : ", ") + name + " " + readTypeOf(query, name);
    }
    return line.empty() ? line : "types inferred from " + query.section + ": " + line;
}

// The note on a run whose values decision found no step for, though the table holds step 0.
std::string noStepNote(const queries::Query& query, const StepRange& range) {
    // Example: with thresholds 0 and 400 and the smallest step not below the value, ISO 500 has no
    // step. decision answers 0, the table holds a step 0, and so that step's section supplies the
    // values, not the base section. The wording turns singular when the run holds a single value.
    return std::string("decision finds no step for ") +
           (range.low == range.high ? "this " : "these ") + valueWord(query) +
           (range.low == range.high ? " value" : " values") + " and answers 0, which is also " +
           (query.byIndex ? "position 0" : "the threshold 0") +
           " of the table: " + (range.low == range.high ? "it reads " : "they read ") +
           range.section.value_or("") + "'s values, not those of the base section " + query.section;
}

}  // namespace

void printExplanations(const queries::Query& query, const std::vector<Explanation>& runs,
                       std::optional<int32_t> value) {
    const std::string word = valueWord(query);
    // The types belong to the query and not to a run, so they are printed once at the top, with
    // the names taken from the first run.
    if (!runs.empty()) {
        std::vector<std::string> names;
        for (const auto& decided : runs.front().parameters) names.push_back(decided.parameter);
        const std::string inferred = inferredLine(query, names);
        if (!inferred.empty()) std::printf("%s\n\n", inferred.c_str());
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) std::printf("\n");
        // A given `value` means that `runs` holds the answer for that one value, and the heading
        // then names it.
        printExplanation(runs[i], value.has_value(), word);
        if (runs[i].range.noStep) {
            std::printf("  note: %s\n", noStepNote(query, runs[i].range).c_str());
        }
    }
}

// The whole answer of one query. `value` is null when every run was explained, and steps_from is
// null when the list came from --steps.
Json explanationsJson(const std::string& file, const queries::Query& query, const StepTable& table,
                      const std::vector<Explanation>& runs, std::optional<int32_t> value) {
    Json list = Json::array();
    for (const auto& explanation : runs) {
        Json run = rangeJson(explanation.range);
        Json parameters = Json::array();
        for (const auto& decided : explanation.parameters) {
            parameters.push_back(decidedJson(query, decided));
        }
        run["parameters"] = parameters;
        list.push_back(run);
    }
    return Json{{"file", file},
                {"steps_from", query.stepsKey.empty() ? Json() : Json(query.stepsKey)},
                {"section", query.section},
                {"steps", stepsJson(table)},
                {"down", query.down},
                {"value", value ? Json(*value) : Json()},
                {"inferred", Json(query.inferred)},
                {"runs", list}};
}

ListsJsonPrinter::ListsJsonPrinter(std::string file, bool several)
    : mFile(std::move(file)), mSeveral(several) {}

// Writes each list as it comes, so the results of a file with many lists need not be held in
// memory together. When one list is expected, it is printed as a document of its own, without the
// surrounding object.
void ListsJsonPrinter::add(const Json& list) {
    if (!mSeveral) {
        printJson(list);
        return;
    }
    if (mCount == 0) {
        // The head of {"file": ..., "lists": [...]} as the whole would print.
        std::string head = Json{{"file", mFile}}.dump(2, ' ', false, Json::error_handler_t::replace);
        // The dump ends in a line break and the closing brace. Cutting there leaves the object
        // open for "lists". The last raw line break is certain to be that one, since JSON escapes
        // those inside a file name.
        head.erase(head.rfind('\n'));  // "\n}"
        std::printf("%s,\n  \"lists\": [\n", head.c_str());
    }
    // The replace handler puts a substitute character in place of invalid UTF-8, where the default
    // one would throw in the middle of the output.
    std::string text = list.dump(2, ' ', false, Json::error_handler_t::replace);
    // Nested two levels down: every line indented by four more.
    std::string indented = "    ";
    // Adding spaces after each line break cannot change a value: breaks within strings are escaped
    // in the dump, so raw ones occur only between tokens.
    for (const char c : text) {
        indented += c;
        if (c == '\n') indented += "    ";
    }
    // The comma goes before every list but the first, so no trailing comma is left whichever list
    // turns out to be the last.
    std::printf("%s%s", mCount == 0 ? "" : ",\n", indented.c_str());
    ++mCount;
}

// Has to follow the last add: until then the array and the object are still open. A single list is
// already complete.
void ListsJsonPrinter::finish() {
    if (!mSeveral) return;
    // Without any add the head was not written either, so the whole object is printed here with an
    // empty array.
    if (mCount == 0) {
        printJson(Json{{"file", mFile}, {"lists", Json::array()}});
        return;
    }
    std::printf("\n  ]\n}\n");
}

// Values are matched to columns by position: entry i of a row's "values" belongs to entry i of
// "columns". Name, type and the inferred mark are the same across a row, so they move from the
// cells to the row.
Json sweepJson(const std::string& file, const queries::Query& query, const queries::Sweep& sweep) {
    Json columns = Json::array();
    for (const auto& column : sweep.columns) columns.push_back(rangeJson(column));
    Json rows = Json::array();
    for (size_t row = 0; row < sweep.rows.size(); ++row) {
        Json values = Json::array();
        for (const auto& cell : sweep.cells[row]) {
            Json value = decidedJson(query, cell);
            value.erase("parameter");
            value.erase("type");
            value.erase("inferred");
            values.push_back(value);
        }
        rows.push_back(Json{{"parameter", sweep.rows[row]},
                            {"type", readTypeOf(query, sweep.rows[row])},
                            {"inferred", query.inferred.count(sweep.rows[row]) != 0},
                            {"values", values}});
    }
    return Json{{"file", file},
                {"steps_from", query.stepsKey.empty() ? Json() : Json(query.stepsKey)},
                {"section", query.section},
                {"steps", stepsJson(sweep.table)},
                {"down", query.down},
                {"columns", columns},
                {"rows", rows}};
}

// Prints a sweep in one of three layouts: long CSV with a line per parameter and run, wide CSV
// with a column per run, or an aligned table with marks and a legend. `header` and `listColumn`
// matter only for the long form, where they let several sweeps follow each other under one header.
void printSweep(const queries::Query& query, const queries::Sweep& sweep, SweepFormat format,
                bool header, bool listColumn) {
    if (format == SweepFormat::kLong) {
        if (header) std::printf("%s%s\n", kLongCsvHeader, listColumn ? ",list" : "");
        for (size_t row = 0; row < sweep.rows.size(); ++row) {
            const std::string type = readTypeOf(query, sweep.rows[row]);
            for (size_t column = 0; column < sweep.columns.size(); ++column) {
                const StepRange& range = sweep.columns[column];
                const Decided& cell = sweep.cells[row][column];
                const bool fromKey = cell.from != From::kDefault && cell.origin;
                // The order has to match kLongCsvHeader, with the list's name last. Open ends are
                // empty fields, and so are the file and line of a default.
                std::vector<std::string> fields = {
                    sweep.rows[row],
                    type,
                    range.low == INT32_MIN ? "" : std::to_string(range.low),
                    range.high == INT32_MAX ? "" : std::to_string(range.high),
                    std::to_string(range.step),
                    range.section.value_or(""),
                    queries::formatValue(cell.value),
                    cell.from == From::kStep   ? "step"
                    : cell.from == From::kBase ? "base"
                                               : "default",
                    fromKey ? cell.origin->source : "",
                    fromKey ? std::to_string(cell.origin->line) : ""};
                if (listColumn) fields.push_back(listName(query));
                printCsvLine(fields);
            }
        }
        return;
    }

    // Both wide layouts begin with two heading rows, the runs and the sections of their steps. The
    // text table gives each run a second, unnamed column for marks, so each later row must add two
    // cells per run to stay aligned.
    std::vector<std::string> headings = {valueWord(query)};
    std::vector<std::string> steps = {"step"};
    for (const auto& column : sweep.columns) {
        headings.push_back(formatValues(column));
        steps.push_back(column.section ? *column.section : "none");
        if (format == SweepFormat::kText) {
            headings.emplace_back();
            steps.emplace_back(column.noStep ? "!" : "");
        }
    }
    if (format == SweepFormat::kCsv) {
        printCsvLine(headings);
        printCsvLine(steps);
        for (size_t row = 0; row < sweep.rows.size(); ++row) {
            std::vector<std::string> fields = {sweep.rows[row]};
            for (const auto& cell : sweep.cells[row]) {
                // The bare value, without quotes for an empty text and without marks, so base and
                // default values look like step values here. The long form has a column for the
                // source.
                fields.push_back(queries::formatValue(cell.value));
            }
            printCsvLine(fields);
        }
        return;
    }
    // A marker column after each step's values: a value may hold any character, so no mark
    // inside its cell could be told apart from it.
    TextTable table(headings);
    table.add(steps);
    bool fromBase = false;
    bool absent = false;
    bool noted = false;
    for (size_t row = 0; row < sweep.rows.size(); ++row) {
        std::vector<std::string> cells = {sweep.rows[row]};
        for (const auto& cell : sweep.cells[row]) {
            // The flags record which marks occur, so that the legend explains only those.
            fromBase |= cell.from == From::kBase;
            absent |= cell.from == From::kDefault;
            noted |= !cell.notes.empty();
            cells.push_back(formatShown(cell.value));
            std::string marker = cell.from == From::kBase      ? "b"
                                 : cell.from == From::kDefault ? "d"
                                                               : "";
            // The marks combine: "b!" is a value from the base section that has a note.
            if (!cell.notes.empty()) marker += "!";
            cells.push_back(marker);
        }
        table.add(cells);
    }
    table.print();
    bool noStep = false;
    for (const auto& column : sweep.columns) noStep |= column.noStep;
    std::string legend;
    const auto add = [&legend](const std::string& part) {
        legend += (legend.empty() ? "" : "; ") + part;
    };
    if (fromBase) add("b: from the base section " + query.section);
    if (absent) add("d: set in neither section, the default");
    if (noted || noStep) add("!: see the notes below");
    if (!legend.empty()) std::printf("%s\n", legend.c_str());
    for (const auto& column : sweep.columns) {
        if (!column.noStep) continue;
        std::printf("note: %s %s: %s\n", valueWord(query).c_str(), formatValues(column).c_str(),
                    noStepNote(query, column).c_str());
    }
    // One set for the whole table: a note that recurs in several runs or rows is printed the first
    // time only.
    std::unordered_set<std::string> printed;
    for (const auto& row : sweep.cells) {
        for (const auto& cell : row) printNewNotes(cell, printed, "");
    }
}

void printDiff(const std::string& fileA, const std::string& fileB, const queries::Query& a,
               const queries::Query& b, const std::vector<Difference>& differences, bool json) {
    if (json) {
        Json list = Json::array();
        for (const auto& difference : differences) {
            // A StepRange made only to reuse the handling of open ends in rangeJson. Its step
            // fields are defaults, so just "low" and "high" are taken from the result.
            StepRange values;
            values.low = difference.low;
            values.high = difference.high;
            const Json range = rangeJson(values);
            list.push_back(Json{{"low", range["low"]},
                                {"high", range["high"]},
                                {"parameter", difference.a.parameter},
                                {"type", readTypeOf(a, difference.a.parameter)},
                                {"a", sideJson(a, difference.rangeA, difference.a)},
                                {"b", sideJson(b, difference.rangeB, difference.b)}});
        }
        printJson(Json{{"a", fileA},
                       {"b", fileB},
                       {"section", a.section},
                       {"down", a.down},
                       {"differences", list}});
        return;
    }
    const std::string word = valueWord(a);
    const Difference* previous = nullptr;
    bool fromBase = false;
    for (const auto& difference : differences) {
        // Differences of one run share a heading, which is printed when `low` changes. This relies
        // on them being adjacent in the list; comparing `low` alone is enough, since separate runs
        // start at separate values.
        if (previous == nullptr || previous->low != difference.low) {
            StepRange values;
            values.low = difference.low;
            values.high = difference.high;
            std::printf("%s%s %s: %s | %s\n", previous == nullptr ? "" : "\n", word.c_str(),
                        formatValues(values).c_str(), formatStep(difference.rangeA).c_str(),
                        formatStep(difference.rangeB).c_str());
        }
        // Both sides go through the same body, a's line marked '-' and b's '+', as in a text diff.
        for (const auto& [mark, decided] :
             {std::pair{'-', &difference.a}, std::pair{'+', &difference.b}}) {
            fromBase |= decided->from == From::kBase;
            std::printf("%c %s = %s  %s\n", mark, decided->parameter.c_str(),
                        markedValue(*decided).c_str(), formatSource(*decided).c_str());
            for (const std::string& note : decided->notes) {
                std::printf("    note: %s\n", note.c_str());
            }
        }
        previous = &difference;
    }
    if (fromBase) std::printf("\n*: from the base section %s\n", a.section.c_str());
}

// Prints the one parameter asked for, so `answer` must hold at least one. A parameter set in
// neither section still prints its default, but the status becomes kExitNo, which lets a script
// tell a default from a value that was set.
int printGot(const queries::Query& query, const StepTable& table, const Explanation& answer,
             bool json) {
    const Decided& decided = answer.parameters.front();
    const std::string parameter = query.section + "." + decided.parameter;
    const bool absent = decided.from == From::kDefault;
    if (answer.range.noStep) printWarning(noStepNote(query, answer.range));
    if (!absent) {
        for (const std::string& note : decided.notes) printWarning(note);
    }
    // For an unset parameter the notes come after the main warning, since they tell why a key that
    // seems to fit did not supply the value.
    if (absent) {
        std::string keys;
        for (size_t i = 0; i < decided.lookedFor.size(); ++i) {
            // Gives the order of the lookup, for example "S.strength, then nr.strength": the
            // step's key wins over the base's.
            keys += (i == 0 ? "" : ", then ") + decided.lookedFor[i];
        }
        printWarning(parameter + " is not set: looked for " + keys + "; the value is the default");
        for (const std::string& note : decided.notes) printWarning(note);
    }
    if (json) {
        Json value = decidedJson(query, decided);
        printJson(Json{{"steps", stepsJson(table)},
                       {"step", answer.range.step},
                       {"step_section", answer.range.section ? Json(*answer.range.section) : Json()},
                       {"parameter", parameter},
                       {"type", readTypeOf(query, decided.parameter)},
                       {"value", value["value"]},
                       {"from", value["from"]},
                       {"key", value["key"]},
                       {"origin", value["origin"]}});
    } else {
        std::printf("steps:");
        for (const auto& [key, stepSection] : table)
            std::printf(" %d=%s", key, stepSection.c_str());
        std::printf("\nstep: %d (%s)\n", answer.range.step,
                    answer.range.section ? answer.range.section->c_str() : "none");
        std::printf("%s = %s\n", parameter.c_str(), queries::formatValue(decided.value).c_str());
    }
    return absent ? kExitNo : kExitOk;
}

std::string findingsSummary(const std::vector<Finding>& findings) {
    size_t errors = 0;
    // Whatever is not an error counts as a warning, so the second number is the total less the
    // errors.
    for (const Finding& finding : findings) errors += finding.severity == Severity::kError ? 1 : 0;
    return findingsSummary(errors, findings.size() - errors);
}

// A count of zero is left out: 1 and 2 give "1 error, 2 warnings", 0 and 3 give "3 warnings".
std::string findingsSummary(size_t errors, size_t warnings) {
    if (errors == 0 && warnings == 0) return "no findings";
    const auto count = [](size_t n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    if (errors == 0) return count(warnings, "warning");
    if (warnings == 0) return count(errors, "error");
    return count(errors, "error") + ", " + count(warnings, "warning");
}

// Prints all findings of one file and returns the status. The JSON form uses the status worked out
// here, while the text form takes it from FindingsPrinter::finish; the two rules have to stay
// alike, or --json would change the exit code.
int printFindings(const std::string& file, const std::vector<Finding>& findings, bool json,
                  bool warningsAsErrors) {
    const bool failing = warningsAsErrors ? !findings.empty() : queries::hasErrors(findings);
    const int status = failing ? kExitNo : kExitOk;
    if (json) {
        Json list = Json::array();
        size_t errors = 0;
        for (const Finding& finding : findings) {
            const bool isError = finding.severity == Severity::kError;
            errors += isError ? 1 : 0;
            list.push_back(Json{{"file", finding.origin.source},
                                {"line", finding.origin.line},
                                {"severity", isError ? "error" : "warning"},
                                {"message", finding.message},
                                {"check", std::string(finding.check)}});
        }
        printJson(Json{{"file", file},
                       {"errors", errors},
                       {"warnings", findings.size() - errors},
                       {"findings", list}});
        return status;
    }
    FindingsPrinter printer(file, warningsAsErrors);
    for (const Finding& finding : findings) printer.add(finding);
    return printer.finish();
}

FindingsPrinter::FindingsPrinter(std::string file, bool warningsAsErrors)
    : mFile(std::move(file)), mWarningsAsErrors(warningsAsErrors) {}

// Counts the finding and gathers its line. The text goes out in blocks of at least 65536 bytes,
// which saves a write per finding and keeps the buffer small for a long list. What remains below
// that size is written only by finish.
void FindingsPrinter::add(const Finding& finding) {
    (finding.severity == Severity::kError ? mErrors : mWarnings) += 1;
    mOut += queries::formatFinding(finding);
    mOut += '\n';
    if (mOut.size() >= (size_t{1} << 16)) {
        std::fwrite(mOut.data(), 1, mOut.size(), stdout);
        mOut.clear();
    }
}

int FindingsPrinter::finish() {
    std::fwrite(mOut.data(), 1, mOut.size(), stdout);
    mOut.clear();
    // The findings leave stdout's buffer before the status line is printed, so the summary cannot
    // appear ahead of them when both end up in the same terminal.
    std::fflush(stdout);
    printStatus(mFile + ": " + findingsSummary(mErrors, mWarnings));
    // Warnings fail the run only when they are to be treated as errors, the same rule as in
    // printFindings.
    const bool failing = mErrors > 0 || (mWarningsAsErrors && mWarnings > 0);
    return failing ? kExitNo : kExitOk;
}

// Copies the names of the checks into strings of their own, so the caller's list does not depend
// on the storage behind lintCheckNames.
std::vector<std::string> lintCheckChoices() {
    const auto& names = queries::lintCheckNames();
    return {names.begin(), names.end()};
}

}  // namespace zevcam::tool
