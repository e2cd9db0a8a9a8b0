// tuning sweep INI: every parameter over every step at once, rows parameters and columns the
// runs of values that choose one step, as a text table, CSV or JSON.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/report.h"
#include "command.h"
#include "tuning/tuning_workbench_cli.h"

namespace zevcam::tool::tuning_sweep_command {
namespace {

using workbench::Decided;
using workbench::From;

struct TuningSweepOptions {
    std::string ini;
    std::shared_ptr<WorkbenchOptions> query = std::make_shared<WorkbenchOptions>();
    std::string format = "text";
};

// A text cell: the value, and "(absent)" when no key supplied it.
std::string textCell(const Decided& decided) {
    if (decided.from != From::kDefault) return formatShown(decided.value);
    const std::string value = workbench::formatValue(decided.value);
    return value.empty() ? "(absent)" : value + " (absent)";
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

int run_tuning_sweep(const TuningSweepOptions& options) {
    const std::optional<workbench::Query> query = loadQuery(*options.query, options.ini);
    if (!query) return kExitFailure;
    const workbench::Sweep sweep = workbench::sweep(*query);
    const std::string word = query->byIndex ? "index" : "iso";

    if (options.format == "json") {
        Json columns = Json::array();
        for (const auto& column : sweep.columns) columns.push_back(rangeJson(column));
        Json rows = Json::array();
        for (size_t row = 0; row < sweep.rows.size(); ++row) {
            Json values = Json::array();
            for (const auto& cell : sweep.cells[row]) {
                Json value = decidedJson(*query, cell);
                value.erase("parameter");
                value.erase("type");
                values.push_back(value);
            }
            rows.push_back(Json{{"parameter", sweep.rows[row]},
                                {"type", readTypeOf(*query, sweep.rows[row])},
                                {"values", values}});
        }
        printJson(Json{{"file", options.ini},
                       {"section", query->section},
                       {"steps", stepsJson(workbench::buildTable(*query))},
                       {"down", query->down},
                       {"columns", columns},
                       {"rows", rows}});
        return kExitOk;
    }

    std::vector<std::string> headings = {word};
    std::vector<std::string> steps = {"step"};
    for (const auto& column : sweep.columns) {
        headings.push_back(formatValues(column));
        steps.push_back(column.section ? *column.section : "none");
    }
    if (options.format == "csv") {
        printCsvLine(headings);
        printCsvLine(steps);
        for (size_t row = 0; row < sweep.rows.size(); ++row) {
            std::vector<std::string> fields = {sweep.rows[row]};
            for (const auto& cell : sweep.cells[row]) {
                fields.push_back(workbench::formatValue(cell.value));
            }
            printCsvLine(fields);
        }
        return kExitOk;
    }
    TextTable table(headings);
    table.add(steps);
    for (size_t row = 0; row < sweep.rows.size(); ++row) {
        std::vector<std::string> cells = {sweep.rows[row]};
        for (const auto& cell : sweep.cells[row]) cells.push_back(textCell(cell));
        table.add(cells);
    }
    table.print();
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningSweepOptions>();
    app.add_option("INI", options->ini, "Tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    addWorkbenchOptions(app, options->query);
    CLI::Option* format =
        app.add_option("--format", options->format,
                       "text (a table; \"(absent)\" marks a default), csv (values only) or json")
            ->type_name("FORMAT")
            ->check(cli::oneOf({"text", "csv", "json"}));
    app.add_flag_callback(
           "--json", [options] { options->format = "json"; }, "The same as --format json")
        ->excludes(format);
    return [options] { return run_tuning_sweep(*options); };
}

}  // namespace zevcam::tool::tuning_sweep_command
