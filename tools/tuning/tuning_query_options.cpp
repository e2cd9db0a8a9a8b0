#include "tools/tuning/tuning_query_options.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "tools/cli/cli.h"
#include "tools/cli/numbers.h"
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
    for (const std::string& note : decided.notes) {
        if (printed.insert(note).second) std::printf("%snote: %s\n", indent, note.c_str());
    }
}

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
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

void printExplanation(const Explanation& explanation, bool one, const std::string& word) {
    if (one) {
        std::printf("%s %d (%s): %s\n", word.c_str(), explanation.value,
                    formatValues(explanation.range).c_str(), formatStep(explanation.range).c_str());
    } else {
        std::printf("%s %s: %s\n", word.c_str(), formatValues(explanation.range).c_str(),
                    formatStep(explanation.range).c_str());
    }
    size_t nameWidth = 0;
    size_t valueWidth = 0;
    for (const auto& decided : explanation.parameters) {
        nameWidth = std::max(nameWidth, decided.parameter.size());
        valueWidth = std::max(valueWidth, formatShown(decided.value).size());
    }
    for (const auto& decided : explanation.parameters) {
        const std::string value = formatShown(decided.value);
        std::printf("  %-*s = %-*s  %s\n", static_cast<int>(nameWidth), decided.parameter.c_str(),
                    static_cast<int>(valueWidth), value.c_str(), formatSource(decided).c_str());
        for (const std::string& note : decided.notes) std::printf("    note: %s\n", note.c_str());
    }
}

Json sideJson(const queries::Query& query, const StepRange& range, const Decided& decided) {
    Json side = decidedJson(query, decided);
    side.erase("parameter");
    side.erase("type");
    side["step"] = range.step;
    side["step_section"] = range.section ? Json(*range.section) : Json();
    return side;
}

}  // namespace

void addQueryOptions(CLI::App& app, const std::shared_ptr<QueryOptions>& options,
                     std::function<void()> alsoCheck) {
    app.add_option("PARAM", options->parameters,
                   "Parameters to resolve (default: every key of the base section, then those "
                   "that only the step sections have)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    CLI::App* steps = app.add_option_group("steps", "The sections of the step table");
    CLI::Option* stepList =
        steps->add_option("--steps", options->steps,
                          "Comma-separated section names, each with a SECTION.step_iso threshold");
    steps
        ->add_option("--steps-from", options->stepsFrom,
                     "The INI key (section.name) whose value is that list; its section is the "
                     "base section unless --section names another")
        ->type_name("KEY")
        ->check(cli::nonEmpty());
    steps->require_option(1);
    app.add_flag("--by-index", options->byIndex,
                 "Key the steps by their position in the list (0, 1, ...) instead of step_iso");
    app.add_flag("--down", options->down,
                 "Choose the largest step not above the value (default: the smallest not below "
                 "it)");
    CLI::Option* section =
        app.add_option("--section", options->section, "The base section of the parameters")
            ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--int", options->ints,
                       "Read NAME as a 32-bit integer with default 0 (repeatable; others are "
                       "read as text with default \"\")")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--float", options->floats,
                       "Read NAME as a float with default 0 (repeatable)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    app.parse_complete_callback([options, stepList, section, alsoCheck = std::move(alsoCheck)] {
        options->stepsGiven = stepList->count() > 0;
        if (options->stepsGiven && section->count() == 0) {
            throw CLI::ValidationError("--section", "--steps needs --section: the base section");
        }
        for (const std::string& name : options->ints) {
            if (std::find(options->floats.begin(), options->floats.end(), name) !=
                options->floats.end()) {
                throw CLI::ValidationError("--float",
                                           name + " is read as an integer by --int already");
            }
        }
        if (alsoCheck) alsoCheck();
    });
}

std::optional<queries::Query> makeQuery(const QueryOptions& options, const queries::Provider& ini,
                                        const std::string& path, std::string& error) {
    queries::Query query;
    query.ini = ini;
    query.byIndex = options.byIndex;
    query.down = options.down;
    query.section = options.section;
    query.parameters = options.parameters;
    for (const std::string& name : options.ints) query.defaults[name] = int32_t{0};
    for (const std::string& name : options.floats) query.defaults[name] = 0.0f;
    if (options.stepsGiven) {
        query.steps = options.steps;
        return query;
    }
    const std::optional<zevcfg::ini::KeyRecord> list = zevcfg::ini::recordOf(ini, options.stepsFrom);
    if (!list) {
        error = path + " has no key " + options.stepsFrom + " (--steps-from)";
        return std::nullopt;
    }
    if (query.section.empty()) {
        if (list->section.empty()) {
            error = options.stepsFrom + " is set before any section: name the base section " +
                    "with --section";
            return std::nullopt;
        }
        query.section = list->section;
    }
    query.steps = list->value;
    query.stepsKey = list->key;
    return query;
}

std::optional<queries::Query> loadQuery(const QueryOptions& options, const std::string& path,
                                        const std::string& tag) {
    std::string error;
    const queries::Provider ini = loadTuningFile(path, error);
    if (!ini) {
        printError(error);
        return std::nullopt;
    }
    std::optional<queries::Query> query = makeQuery(options, ini, path, error);
    if (!query) {
        printError(error);
        return std::nullopt;
    }
    query->tag = tag;
    return query;
}

std::string readTypeOf(const queries::Query& query, const std::string& parameter) {
    const auto it = query.defaults.find(parameter);
    if (it == query.defaults.end() || std::holds_alternative<std::string>(it->second)) {
        return "str";
    }
    return std::holds_alternative<int32_t>(it->second) ? "int" : "float";
}

std::string formatShown(const queries::Value& value) {
    std::string text = queries::formatValue(value);
    return text.empty() ? "\"\"" : text;
}

std::string formatValues(const StepRange& range) {
    const bool openBelow = range.low == INT32_MIN;
    const bool openAbove = range.high == INT32_MAX;
    if (openBelow && openAbove) return "all";
    if (openBelow) return ".." + std::to_string(range.high);
    if (openAbove) return std::to_string(range.low) + "..";
    if (range.low == range.high) return std::to_string(range.low);
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

std::string formatStep(const StepRange& range) {
    return "step " + std::to_string(range.step) + " (" +
           (range.section ? *range.section : std::string("none")) + ")";
}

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

Json rangeJson(const StepRange& range) {
    return Json{{"low", range.low == INT32_MIN ? Json() : Json(range.low)},
                {"high", range.high == INT32_MAX ? Json() : Json(range.high)},
                {"step", range.step},
                {"step_section", range.section ? Json(*range.section) : Json()}};
}

Json decidedJson(const queries::Query& query, const Decided& decided) {
    Json value;
    if (const auto* text = std::get_if<std::string>(&decided.value)) {
        value = *text;
    } else if (const auto* integer = std::get_if<int32_t>(&decided.value)) {
        value = *integer;
    } else {
        value = shortestDouble(std::get<float>(decided.value));
    }
    const bool fromKey = decided.from != From::kDefault && decided.origin;
    Json origin;
    if (fromKey) origin = Json{{"file", decided.origin->source}, {"line", decided.origin->line}};
    return Json{{"parameter", decided.parameter},
                {"type", readTypeOf(query, decided.parameter)},
                {"value", value},
                {"from", decided.from == From::kStep   ? "step"
                         : decided.from == From::kBase ? "base"
                                                       : "default"},
                {"key", fromKey ? Json(decided.key) : Json()},
                {"origin", origin},
                {"notes", decided.notes}};
}

void printExplanations(const std::string& file, const queries::Query& query, const StepTable& table,
                       const std::vector<Explanation>& runs, std::optional<int32_t> value,
                       bool json) {
    if (json) {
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
        printJson(Json{{"file", file},
                       {"section", query.section},
                       {"steps", stepsJson(table)},
                       {"down", query.down},
                       {"value", value ? Json(*value) : Json()},
                       {"runs", list}});
        return;
    }
    const std::string word = valueWord(query);
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) std::printf("\n");
        printExplanation(runs[i], value.has_value(), word);
    }
}

void printSweep(const std::string& file, const queries::Query& query, const queries::Sweep& sweep,
                SweepFormat format) {
    if (format == SweepFormat::kJson) {
        Json columns = Json::array();
        for (const auto& column : sweep.columns) columns.push_back(rangeJson(column));
        Json rows = Json::array();
        for (size_t row = 0; row < sweep.rows.size(); ++row) {
            Json values = Json::array();
            for (const auto& cell : sweep.cells[row]) {
                Json value = decidedJson(query, cell);
                value.erase("parameter");
                value.erase("type");
                values.push_back(value);
            }
            rows.push_back(Json{{"parameter", sweep.rows[row]},
                                {"type", readTypeOf(query, sweep.rows[row])},
                                {"values", values}});
        }
        printJson(Json{{"file", file},
                       {"section", query.section},
                       {"steps", stepsJson(sweep.table)},
                       {"down", query.down},
                       {"columns", columns},
                       {"rows", rows}});
        return;
    }

    std::vector<std::string> headings = {valueWord(query)};
    std::vector<std::string> steps = {"step"};
    for (const auto& column : sweep.columns) {
        headings.push_back(formatValues(column));
        steps.push_back(column.section ? *column.section : "none");
    }
    if (format == SweepFormat::kCsv) {
        printCsvLine(headings);
        printCsvLine(steps);
        for (size_t row = 0; row < sweep.rows.size(); ++row) {
            std::vector<std::string> fields = {sweep.rows[row]};
            for (const auto& cell : sweep.cells[row]) {
                fields.push_back(queries::formatValue(cell.value));
            }
            printCsvLine(fields);
        }
        return;
    }
    TextTable table(headings);
    table.add(steps);
    bool fromBase = false;
    bool absent = false;
    for (size_t row = 0; row < sweep.rows.size(); ++row) {
        std::vector<std::string> cells = {sweep.rows[row]};
        for (const auto& cell : sweep.cells[row]) {
            fromBase |= cell.from == From::kBase;
            if (cell.from != From::kDefault) {
                cells.push_back(markedValue(cell));
                continue;
            }
            absent = true;
            const std::string value = queries::formatValue(cell.value);
            cells.push_back(value.empty() ? "(absent)" : value + " (absent)");
        }
        table.add(cells);
    }
    table.print();
    if (fromBase || absent) {
        std::string legend;
        if (fromBase) legend = "*: from the base section " + query.section;
        if (absent) {
            legend += std::string(legend.empty() ? "" : "; ") +
                      "(absent): set in neither section, the default";
        }
        std::printf("%s\n", legend.c_str());
    }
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
        if (previous == nullptr || previous->low != difference.low) {
            StepRange values;
            values.low = difference.low;
            values.high = difference.high;
            std::printf("%s%s %s: %s | %s\n", previous == nullptr ? "" : "\n", word.c_str(),
                        formatValues(values).c_str(), formatStep(difference.rangeA).c_str(),
                        formatStep(difference.rangeB).c_str());
        }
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

int printGot(const queries::Query& query, const StepTable& table, const Explanation& answer,
             bool json) {
    const Decided& decided = answer.parameters.front();
    const std::string parameter = query.section + "." + decided.parameter;
    const bool absent = decided.from == From::kDefault;
    if (absent) {
        std::string keys;
        for (size_t i = 0; i < decided.lookedFor.size(); ++i) {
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

int printFindings(const std::string& file, const std::vector<Finding>& findings, bool json) {
    const int status = queries::hasErrors(findings) ? kExitNo : kExitOk;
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
    for (const Finding& finding : findings) {
        std::printf("%s\n", queries::formatFinding(finding).c_str());
    }
    return status;
}

std::vector<std::string> lintCheckChoices() {
    const auto& names = queries::lintCheckNames();
    return {names.begin(), names.end()};
}

}  // namespace zevcam::tool
