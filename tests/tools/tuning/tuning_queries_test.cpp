// The tuning queries behind the tool's tuning commands: the runs of values per step, explain
// and sweep against the library's own decided reads, diff of two files, and lint findings with
// their lines.
#include "tools/tuning/tuning_queries.h"

#include <climits>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/tuning.h>

#include "source_path.h"
#include "support/log_capture.h"
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::test {

namespace queries = zevcam::tool::queries;
namespace {

using queries::Decided;
using queries::From;
using queries::Query;
using queries::StepRange;

const std::string kDataDir = sourcePath("tests/tuning/data");
const std::string kExample = sourcePath("tools/examples/tuning.ini");
const std::string kRetuned = sourcePath("tests/tools/tuning/data/tuning_retuned.ini");

zevcfg::ini::ProviderHandle load(const std::string& text) {
    std::string error;
    auto ini = zevcfg::ini::loadString(text, "t.ini", &error);
    EXPECT_NE(nullptr, ini) << error;
    return ini;
}

// "name = value (key at file:line)", "(default)" for none, then each note in brackets.
std::string describe(const Decided& decided) {
    std::string text = decided.parameter + " = " + queries::formatValue(decided.value);
    switch (decided.from) {
        case From::kStep:
        case From::kBase:
            text += " (" + decided.key + " at " + queries::formatOrigin(*decided.origin) + ")";
            break;
        case From::kDefault:
            text += " (default)";
            break;
    }
    for (const auto& note : decided.notes) text += " [" + note + "]";
    return text;
}

std::vector<std::string> describeAll(const std::vector<Decided>& parameters) {
    std::vector<std::string> out;
    for (const auto& decided : parameters) out.push_back(describe(decided));
    return out;
}

// Catches runs that leave values out, overlap, or claim a step decision does not choose: every
// run's ends are checked against decision itself, in both directions and at the ends of the
// 32-bit range.
TEST(TuningQueries, StepRangesFollowDecision) {
    struct Case {
        const char* name;
        StepTable table;
        bool down;
        std::vector<StepRange> ranges;
    };
    const StepTable three = {{100, "a"}, {400, "b"}, {1600, "c"}};
    const Case cases[] = {
        {"up",
         three,
         false,
         {{INT32_MIN, 100, 100, "a"},
          {101, 400, 400, "b"},
          {401, 1600, 1600, "c"},
          {1601, INT32_MAX, 0, {}}}},
        {"down",
         three,
         true,
         {{INT32_MIN, 99, 0, {}},
          {100, 399, 100, "a"},
          {400, 1599, 400, "b"},
          {1600, INT32_MAX, 1600, "c"}}},
        {"empty table", {}, false, {{INT32_MIN, INT32_MAX, 0, {}}}},
        // decision's "no step" 0 is the key 0 too: the decided reads then use its section, and
        // the run says it was no step (a run at or below 0 chose key 0 on its merits).
        {"key 0, up",
         {{0, "zero"}, {10, "ten"}},
         false,
         {{INT32_MIN, 0, 0, "zero"}, {1, 10, 10, "ten"}, {11, INT32_MAX, 0, "zero", true}}},
        {"key 0, down",
         {{0, "zero"}, {10, "ten"}},
         true,
         {{INT32_MIN, -1, 0, "zero", true}, {0, 9, 0, "zero"}, {10, INT32_MAX, 10, "ten"}}},
        {"ends of the range, up",
         {{INT32_MIN, "min"}, {INT32_MAX, "max"}},
         false,
         {{INT32_MIN, INT32_MIN, INT32_MIN, "min"}, {INT32_MIN + 1, INT32_MAX, INT32_MAX, "max"}}},
        {"ends of the range, down",
         {{INT32_MIN, "min"}, {INT32_MAX, "max"}},
         true,
         {{INT32_MIN, INT32_MAX - 1, INT32_MIN, "min"}, {INT32_MAX, INT32_MAX, INT32_MAX, "max"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ranges = queries::stepRanges(c.table, c.down);
        EXPECT_EQ(c.ranges, ranges);
        StepTable table = c.table;
        for (const auto& range : ranges) {
            EXPECT_EQ(range.step, decision("t", table, c.down, range.low));
            EXPECT_EQ(range.step, decision("t", table, c.down, range.high));
        }
    }
}

// Catches a float printed as an integer ("3" for a parameter read as a float) and a float cut
// to fewer digits than read back.
TEST(TuningQueries, ValuesPrintAsTheyAreRead) {
    const struct {
        queries::Value value;
        const char* text;
    } cases[] = {
        {1.0f, "1.0"},
        {-2.0f, "-2.0"},
        {0.0f, "0.0"},
        {1.5f, "1.5"},
        {0.1f, "0.1"},
        {1e20f, "1e+20"},
        {16777216.0f, "16777216.0"},
        {int32_t{3}, "3"},
        {std::string("3"), "3"},
        {std::string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, queries::formatValue(c.value));
    }
}

constexpr char kSmall[] =
    "[nr]\n"                // 1
    "strength = 2\n"        // 2
    "radius = 1.5\n"        // 3
    "mode = soft\n"         // 4
    "steps = lo,hi\n"       // 5
    "[lo]\n"                // 6
    "step_iso = 100\n"      // 7
    "strength = 5\n"        // 8
    "[hi]\n"                // 9
    "step_iso = 800\n"      // 10
    "radius = 3\n"          // 11
    "mode = x\n"            // 12
    "label = only here\n"   // 13
    "strength = strong\n";  // 14

Query smallQuery(const zevcfg::ini::ProviderHandle& ini) {
    Query query;
    query.ini = ini;
    query.steps = *queries::stepListAt(ini, "nr.steps");
    query.section = "nr";
    query.stepsKey = "nr.steps";
    query.defaults = {{"strength", int32_t{0}}, {"radius", 0.0f}};
    return query;
}

// Catches an origin that names the wrong section or line, a key of the wrong type shown as
// the source, an absent parameter shown with a value of its own, and the list key or step_iso
// taken for parameters.
TEST(TuningQueries, ExplainGivesEveryValueWithItsOrigin) {
    LogCapture quiet;  // the INI source warns about hi.strength at every read
    const auto ini = load(kSmall);
    const Query query = smallQuery(ini);
    const StepTable table = queries::buildTable(query);
    const std::string wrongType = "[hi.strength = \"strong\" is not a 32-bit integer: not read]";

    const auto explanations = queries::explainEveryStep(query, table);
    ASSERT_EQ(3u, explanations.size());
    EXPECT_EQ((StepRange{INT32_MIN, 100, 100, "lo"}), explanations[0].range);
    EXPECT_EQ((std::vector<std::string>{
                  "strength = 5 (lo.strength at t.ini:8)",
                  "radius = 1.5 (nr.radius at t.ini:3)",
                  "mode = soft (nr.mode at t.ini:4)",
                  "label =  (default)",
              }),
              describeAll(explanations[0].parameters));
    EXPECT_EQ((StepRange{101, 800, 800, "hi"}), explanations[1].range);
    EXPECT_EQ((std::vector<std::string>{
                  "strength = 2 (nr.strength at t.ini:2) " + wrongType,
                  "radius = 3.0 (hi.radius at t.ini:11)",
                  "mode = x (hi.mode at t.ini:12)",
                  "label = only here (hi.label at t.ini:13)",
              }),
              describeAll(explanations[1].parameters));
    EXPECT_EQ((StepRange{801, INT32_MAX, 0, {}}), explanations[2].range);
    EXPECT_EQ((std::vector<std::string>{
                  "strength = 2 (nr.strength at t.ini:2)",
                  "radius = 1.5 (nr.radius at t.ini:3)",
                  "mode = soft (nr.mode at t.ini:4)",
                  "label =  (default)",
              }),
              describeAll(explanations[2].parameters));

    // One value: the run it falls in; named parameters, one of them nowhere in the file.
    Query named = query;
    named.parameters = {"mode", "missing"};
    named.down = true;
    const auto one = queries::explain(named, table, 799);
    EXPECT_EQ(799, one.value);
    EXPECT_EQ((StepRange{100, 799, 100, "lo"}), one.range);
    EXPECT_EQ(
        (std::vector<std::string>{"mode = soft (nr.mode at t.ini:4)", "missing =  (default)"}),
        describeAll(one.parameters));
}

// Catches a key over 63 characters shown as the source (the library never reads it), and one
// of 63 that is not.
TEST(TuningQueries, ExplainShowsKeysTheLibraryNeverReads) {
    const std::string read(60, 'r');    // "nr." and 60 characters: 63
    const std::string unread(61, 'u');  // 64
    const auto ini =
        load("[nr]\n" + read + " = 1\n" + unread + " = 2\nsteps = s\n[s]\nstep_iso = 1\n");
    Query query;
    query.ini = ini;
    query.steps = "s";
    query.section = "nr";
    query.parameters = {read, unread};
    const auto explanation = queries::explain(query, queries::buildTable(query), 1);
    EXPECT_EQ((std::vector<std::string>{
                  read + " = 1 (nr." + read + " at t.ini:2)",
                  unread + " =  (default) [nr." + unread +
                      " has 64 characters: keys over 63 are never read]",
              }),
              describeAll(explanation.parameters));
}

// `key` read from `ini` as a parameter with the default `fallback` is read.
queries::Value readAs(const zevcfg::ini::ProviderHandle& ini, const std::string& key,
                      const queries::Value& fallback) {
    if (const auto* i = std::get_if<int32_t>(&fallback)) return ini->getInt32(key, *i);
    if (const auto* f = std::get_if<float>(&fallback)) return ini->getFloat32(key, *f);
    return ini->getStr(key, std::get<std::string>(fallback));
}

// The agreement the commands promise: for every step of real files, in both directions, each
// value explain and sweep give is the library's own decided read, and its origin holds it.
TEST(TuningQueries, ExplainAndSweepAgreeWithTheLibrary) {
    struct File {
        std::string path;
        std::string stepsKey;
        std::string section;
        std::map<std::string, queries::Value> defaults;
    };
    const File files[] = {
        {kExample, "nr.steps", "nr", {{"strength", int32_t{-1}}, {"radius", -1.0f}}},
        {kDataDir + "/camera_nr.ini",
         "nr.iso_steps",
         "nr",
         {{"strength", int32_t{-1}}, {"gain", -1.0f}}},
        {kRetuned, "nr.steps", "nr", {}},
    };
    LogCapture quiet;
    for (const auto& file : files) {
        for (const bool down : {false, true}) {
            SCOPED_TRACE(file.path + (down ? " down" : " up"));
            Query query;
            query.ini = zevcfg::ini::loadFile(file.path);
            ASSERT_NE(nullptr, query.ini);
            query.steps = *queries::stepListAt(query.ini, file.stepsKey);
            query.section = file.section;
            query.down = down;
            query.defaults = file.defaults;
            query.stepsKey = file.stepsKey;
            StepTable table = queries::buildTable(query);
            StepTable libraryTable;
            parseISOArray("t", query.ini, query.steps, libraryTable);
            ASSERT_EQ(libraryTable, table);

            const auto sweep = queries::sweep(query);
            const auto explanations = queries::explainEveryStep(query, table);
            ASSERT_EQ(sweep.columns.size(), explanations.size());
            for (size_t column = 0; column < sweep.columns.size(); ++column) {
                const StepRange& range = sweep.columns[column];
                ASSERT_EQ(range, explanations[column].range);
                const int32_t step = decision("t", table, down, range.low);
                ASSERT_EQ(step, range.step);
                for (size_t row = 0; row < sweep.rows.size(); ++row) {
                    const std::string& name = sweep.rows[row];
                    SCOPED_TRACE(name + " at step " + std::to_string(step));
                    const Decided& cell = sweep.cells[row][column];
                    EXPECT_EQ(describe(cell), describe(explanations[column].parameters[row]));
                    queries::Value library;
                    const auto fallback = query.defaults.count(name) != 0
                                              ? query.defaults.at(name)
                                              : queries::Value(std::string());
                    if (const auto* i = std::get_if<int32_t>(&fallback)) {
                        library = decidedInt32("t", query.ini, table, step, "nr", name.c_str(), *i);
                    } else if (const auto* f = std::get_if<float>(&fallback)) {
                        library =
                            decidedFloat32("t", query.ini, table, step, "nr", name.c_str(), *f);
                    } else {
                        library = decidedStr("t", query.ini, table, step, "nr", name.c_str(), "");
                    }
                    EXPECT_EQ(library, cell.value);
                    // The origin holds the value, read the way the parameter is read.
                    switch (cell.from) {
                        case From::kDefault:
                            EXPECT_EQ(fallback, cell.value);
                            break;
                        case From::kStep:
                            EXPECT_EQ(*range.section + "." + name, cell.key);
                            EXPECT_EQ(cell.value, readAs(query.ini, cell.key, fallback));
                            break;
                        case From::kBase:
                            EXPECT_EQ("nr." + name, cell.key);
                            EXPECT_EQ(cell.value, readAs(query.ini, cell.key, fallback));
                            break;
                    }
                }
            }
        }
    }
}

// Catches differences reported over runs where neither file changes, runs cut where only one
// file's steps move, and a missing origin on either side: the example file against a copy whose
// middle step moved from ISO 400 to 800.
TEST(TuningQueries, DiffGivesEveryChangedValueWithBothOrigins) {
    LogCapture quiet;
    const auto queryOf = [](const std::string& path) {
        Query query;
        query.ini = zevcfg::ini::loadFile(path);
        EXPECT_NE(nullptr, query.ini) << path;
        query.steps = *queries::stepListAt(query.ini, "nr.steps");
        query.section = "nr";
        query.stepsKey = "nr.steps";
        query.defaults = {{"strength", int32_t{0}}, {"radius", 0.0f}};
        return query;
    };
    const Query a = queryOf(kExample);
    const Query b = queryOf(kRetuned);
    const std::string fileB = kRetuned;

    std::vector<std::string> lines;
    for (const auto& difference : queries::diff(a, b)) {
        lines.push_back(std::to_string(difference.low) + ".." + std::to_string(difference.high) +
                        " steps " + std::to_string(difference.rangeA.step) + "/" +
                        std::to_string(difference.rangeB.step) + ": " + describe(difference.a) +
                        " | " + describe(difference.b));
    }
    const std::vector<std::string> expected = {
        "101..400 steps 400/800: strength = 5 (nr_iso400.strength at " + kExample +
            ":13) | strength = 6 (nr_iso800.strength at " + fileB + ":13)",
        "401..800 steps 1600/800: strength = 9 (nr_iso1600.strength at " + kExample +
            ":17) | strength = 6 (nr_iso800.strength at " + fileB + ":13)",
        "401..800 steps 1600/800: radius = 3.0 (nr_iso1600.radius at " + kExample +
            ":18) | radius = 1.5 (nr.radius at " + fileB + ":4)",
        "401..800 steps 1600/800: mode = strong (nr_iso1600.mode at " + kExample +
            ":19) | mode = soft (nr.mode at " + fileB + ":5)",
        "801..1600 steps 1600/1600: radius = 3.0 (nr_iso1600.radius at " + kExample +
            ":18) | radius = 2.5 (nr_iso1600.radius at " + fileB + ":18)",
    };
    EXPECT_EQ(expected, lines);
    EXPECT_TRUE(queries::diff(a, a).empty());
}

}  // namespace
}  // namespace zevcam::test
