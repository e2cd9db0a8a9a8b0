// The tuning workbench behind the tool's tuning commands: the runs of values per step, explain
// and sweep against the library's own decided reads, diff of two files, and lint findings with
// their lines.
#include "tuning/tuning_workbench.h"

#include <climits>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/tuning.h>

#include "support/log_capture.h"
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::test {

namespace workbench = zevcam::tool::workbench;
namespace {

using workbench::Decided;
using workbench::From;
using workbench::Query;
using workbench::StepRange;

// These three paths come from macros that the build has to define. The tests also use them as
// text: loadFile gets a path, and the expected origins in the diff test begin with that same
// string, so paths must reach both places unchanged.
const std::string kDataDir = ZEVCAM_TUNING_TEST_DATA;
const std::string kExample = ZEVCAM_EXAMPLE_TUNING;
// The explicit std::string makes the + a string concatenation; two string literals or char
// pointers can't be added.
const std::string kRetuned = std::string(ZEVCAM_TOOL_TEST_DATA) + "/tuning_retuned.ini";

// Parses text held in memory under the name t.ini, which is why expected origins and findings read
// "t.ini:8" and the like. A parse failure is reported with EXPECT, since gtest's ASSERT macros
// can't be used in a function that returns a value; the caller still receives the null handle.
zevcfg::ini::ProviderHandle load(const std::string& text) {
    std::string error;
    auto ini = zevcfg::ini::loadString(text, "t.ini", &error);
    EXPECT_NE(nullptr, ini) << error;
    return ini;
}

// "name = value (key at file:line)", "(default)" for none, then each note in brackets.
std::string describe(const Decided& decided) {
    std::string text = decided.parameter + " = " + workbench::formatValue(decided.value);
    // A value taken from a step section or from the base section must carry an origin, because it
    // is dereferenced here without a check. Only a default gets by without one.
    switch (decided.from) {
        case From::kStep:
        case From::kBase:
            text += " (" + decided.key + " at " + workbench::formatOrigin(*decided.origin) + ")";
            break;
        case From::kDefault:
            text += " (default)";
            break;
    }
    for (const auto& note : decided.notes) text += " [" + note + "]";
    return text;
}

// Keeps the order of its input, so comparing its result with an expected list checks the order of
// the parameters as well as their values.
std::vector<std::string> describeAll(const std::vector<Decided>& parameters) {
    std::vector<std::string> out;
    for (const auto& decided : parameters) out.push_back(describe(decided));
    return out;
}

// Catches runs that leave values out, overlap, or claim a step decision does not choose: every
// run's ends are checked against decision itself, in both directions and at the ends of the
// 32-bit range.
TEST(TuningWorkbench, StepRangesFollowDecision) {
    // One table and direction with the complete list of runs expected for it. A StepRange is
    // written as low, high, chosen step and section, with both ends inclusive; step 0 with no
    // section means that no step qualifies.
    struct Case {
        const char* name;
        StepTable table;
        bool down;
        std::vector<StepRange> ranges;
    };
    const StepTable three = {{100, "a"}, {400, "b"}, {1600, "c"}};
    // Going up, a value takes the smallest key that is not below it: with keys 100, 400 and 1600,
    // 101 takes 400 and 1601 takes nothing. Going down, it takes the largest key that is not above
    // it: 399 takes 100 and 99 takes nothing. The runs of a case always start at INT32_MIN, end at
    // INT32_MAX and leave no gap, so one run's low is the previous high plus 1. The cases with
    // keys at the limits matter because that plus or minus 1 must not overflow there.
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
        // decision's "no step" 0 is the key 0 too: the decided reads then use its section.
        {"key 0, up",
         {{0, "zero"}, {10, "ten"}},
         false,
         {{INT32_MIN, 0, 0, "zero"}, {1, 10, 10, "ten"}, {11, INT32_MAX, 0, "zero"}}},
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
        const auto ranges = workbench::stepRanges(c.table, c.down);
        EXPECT_EQ(c.ranges, ranges);
        StepTable table = c.table;
        // The comparison above pins the bounds to hand-written numbers; this loop ties the same
        // bounds to decision. For the run 100..399 going down, both 100 and 399 must give step
        // 100, so a bound that is off by one shows up even if the expected list has the same
        // mistake.
        for (const auto& range : ranges) {
            EXPECT_EQ(range.step, decision("t", table, c.down, range.low));
            EXPECT_EQ(range.step, decision("t", table, c.down, range.high));
        }
    }
}

// The numbers at the right are the line numbers that the expected origins cite, so adding or
// removing a line here means changing those strings too. The two steps differ on purpose: lo
// overrides only strength, while hi overrides radius and mode, has a label that nr lacks, and
// gives strength a value that is no integer.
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

// Builds the query for kSmall. The list of steps is dereferenced at once, so the text must contain
// nr.steps. No parameters are named, which leaves it to the workbench to collect them from the
// sections.
Query smallQuery(const zevcfg::ini::ProviderHandle& ini) {
    Query query;
    query.ini = ini;
    query.steps = *workbench::stepListAt(ini, "nr.steps");
    query.section = "nr";
    query.stepsKey = "nr.steps";
    // The type held by a default decides how the parameter is read: strength as a 32-bit integer,
    // radius as a float. Names without an entry, here mode and label, are read as text with an
    // empty default.
    query.defaults = {{"strength", int32_t{0}}, {"radius", 0.0f}};
    return query;
}

// Catches an origin that names the wrong section or line, a key of the wrong type shown as
// the source, an absent parameter shown with a value of its own, and the list key or step_iso
// taken for parameters.
TEST(TuningWorkbench, ExplainGivesEveryValueWithItsOrigin) {
    LogCapture quiet;  // the INI source warns about hi.strength at every read
    const auto ini = load(kSmall);
    const Query query = smallQuery(ini);
    const StepTable table = workbench::buildTable(query);
    // The note expected beside the value that is used instead. Between 101 and 800 the step is hi,
    // but "strong" can't be read as an integer, so strength falls back to 2 from nr and the note
    // tells why hi was passed over.
    const std::string wrongType = "[hi.strength = \"strong\" is not a 32-bit integer: not read]";

    const auto explanations = workbench::explainEveryStep(query, table);
    // ASSERT rather than EXPECT, because the lines below index the vector. The three runs are up
    // to 100 (lo), 101 to 800 (hi), and everything above, where no step qualifies.
    ASSERT_EQ(3u, explanations.size());
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ((StepRange{INT32_MIN, 100, 100, "lo"}), explanations[0].range);
    // Base parameters come first in file order, followed by those found only in a step. So label
    // is listed for lo too, although only hi sets it, and it shows the empty default there.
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
                  "radius = 3 (hi.radius at t.ini:11)",
                  "mode = x (hi.mode at t.ini:12)",
                  "label = only here (hi.label at t.ini:13)",
              }),
              describeAll(explanations[1].parameters));
    // Above 800 no step applies, so each value comes from nr, or from the default where nr has
    // none. The bad hi.strength leaves no note here, since hi isn't consulted.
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
    // Going down, 799 still belongs to lo, as hi starts at 800. lo has no mode, so the value comes
    // from nr, and a name found nowhere gets the empty default without a note.
    const auto one = workbench::explain(named, table, 799);
    EXPECT_EQ(799, one.value);
    EXPECT_EQ((StepRange{100, 799, 100, "lo"}), one.range);
    EXPECT_EQ(
        (std::vector<std::string>{"mode = soft (nr.mode at t.ini:4)", "missing =  (default)"}),
        describeAll(one.parameters));
}

// Catches a key over 63 characters shown as the source (the library never reads it), and one
// of 63 that is not.
TEST(TuningWorkbench, ExplainShowsKeysTheLibraryNeverReads) {
    const std::string read(60, 'r');    // "nr." and 60 characters: 63
    const std::string unread(61, 'u');  // 64
    const auto ini =
        load("[nr]\n" + read + " = 1\n" + unread + " = 2\nsteps = s\n[s]\nstep_iso = 1\n");
    Query query;
    query.ini = ini;
    // The list is given directly instead of being looked up with stepListAt. With no defaults set,
    // both parameters are read as text.
    query.steps = "s";
    query.section = "nr";
    query.parameters = {read, unread};
    const auto explanation = workbench::explain(query, workbench::buildTable(query), 1);
    EXPECT_EQ((std::vector<std::string>{
                  read + " = 1 (nr." + read + " at t.ini:2)",
                  unread + " =  (default) [nr." + unread +
                      " has 64 characters: keys over 63 are never read]",
              }),
              describeAll(explanation.parameters));
}

// `key` read from `ini` as a parameter with the default `fallback` is read.
workbench::Value readAs(const zevcfg::ini::ProviderHandle& ini, const std::string& key,
                        const workbench::Value& fallback) {
    // Picks the typed getter by the alternative that the fallback holds, the same rule the
    // agreement test uses to pick a decided read. Reading a key as another type could give a
    // different Value even for the same text.
    if (const auto* i = std::get_if<int32_t>(&fallback)) return ini->getInt32(key, *i);
    if (const auto* f = std::get_if<float>(&fallback)) return ini->getFloat32(key, *f);
    return ini->getStr(key, std::get<std::string>(fallback));
}

// The agreement the commands promise: for every step of real files, in both directions, each
// value explain and sweep give is the library's own decided read, and its origin holds it.
TEST(TuningWorkbench, ExplainAndSweepAgreeWithTheLibrary) {
    struct File {
        std::string path;
        std::string stepsKey;
        std::string section;
        std::map<std::string, workbench::Value> defaults;
    };
    // Every entry uses the section nr, and the library calls and the base key check below spell
    // "nr" out; an entry with another section would need those changed too. The last entry has no
    // defaults, so all its parameters go through the text reads, while the first two also cover
    // the integer and float reads.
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
            query.steps = *workbench::stepListAt(query.ini, file.stepsKey);
            query.section = file.section;
            query.down = down;
            query.defaults = file.defaults;
            query.stepsKey = file.stepsKey;
            StepTable table = workbench::buildTable(query);
            StepTable libraryTable;
            parseISOArray("t", query.ini, query.steps, libraryTable);
            // Checked first and with ASSERT, because everything below passes this table to the
            // library's reads. If the two tables differed, later agreement would say nothing about
            // what the library does with the file.
            ASSERT_EQ(libraryTable, table);

            const auto sweep = workbench::sweep(query);
            const auto explanations = workbench::explainEveryStep(query, table);
            // Sweep and explain must cut the values into the same runs, since the loops below pair
            // them by index: cells[row][column] against explanations[column].parameters[row].
            ASSERT_EQ(sweep.columns.size(), explanations.size());
            for (size_t column = 0; column < sweep.columns.size(); ++column) {
                const StepRange& range = sweep.columns[column];
                ASSERT_EQ(range, explanations[column].range);
                // The low end stands for the whole run, as all values in a run choose the same
                // step; StepRangesFollowDecision checks both ends.
                const int32_t step = decision("t", table, down, range.low);
                ASSERT_EQ(step, range.step);
                for (size_t row = 0; row < sweep.rows.size(); ++row) {
                    const std::string& name = sweep.rows[row];
                    SCOPED_TRACE(name + " at step " + std::to_string(step));
                    const Decided& cell = sweep.cells[row][column];
                    // Comparing the descriptions covers name, value, key, origin and notes in one
                    // go, and a mismatch prints readable text.
                    EXPECT_EQ(describe(cell), describe(explanations[column].parameters[row]));
                    workbench::Value library;
                    // Mirrors how the query treats a parameter without a default: it is text, and
                    // its default is the empty string.
                    const auto fallback = query.defaults.count(name) != 0
                                              ? query.defaults.at(name)
                                              : workbench::Value(std::string());
                    if (const auto* i = std::get_if<int32_t>(&fallback)) {
                        library = decidedInt32("t", query.ini, table, step, "nr", name.c_str(), *i);
                    } else if (const auto* f = std::get_if<float>(&fallback)) {
                        library =
                            decidedFloat32("t", query.ini, table, step, "nr", name.c_str(), *f);
                    } else {
                        library = decidedStr("t", query.ini, table, step, "nr", name.c_str(), "");
                    }
                    // Variants are equal only when they hold the same alternative, so an integer 3
                    // doesn't match a float 3. This checks the type of the read as well as its
                    // value.
                    EXPECT_EQ(library, cell.value);
                    // The origin holds the value, read the way the parameter is read.
                    switch (cell.from) {
                        case From::kDefault:
                            // Nothing in the file supplied the value, so it must be the caller's
                            // default exactly.
                            EXPECT_EQ(fallback, cell.value);
                            break;
                        case From::kStep:
                            // A value credited to a step needs a run that has a section; the key
                            // must be that section joined to the parameter name. The next check
                            // reads this key straight from the source, without any step logic, to
                            // show that it really holds the value.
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
TEST(TuningWorkbench, DiffGivesEveryChangedValueWithBothOrigins) {
    LogCapture quiet;
    // Both files are queried with identical settings, so every reported difference comes from the
    // files themselves.
    const auto queryOf = [](const std::string& path) {
        Query query;
        query.ini = zevcfg::ini::loadFile(path);
        EXPECT_NE(nullptr, query.ini) << path;
        query.steps = *workbench::stepListAt(query.ini, "nr.steps");
        query.section = "nr";
        query.stepsKey = "nr.steps";
        query.defaults = {{"strength", int32_t{0}}, {"radius", 0.0f}};
        return query;
    };
    const Query a = queryOf(kExample);
    const Query b = queryOf(kRetuned);
    const std::string fileB = kRetuned;

    std::vector<std::string> lines;
    for (const auto& difference : workbench::diff(a, b)) {
        // Each difference becomes one line with its run, the step each file chooses there and both
        // descriptions, so a single comparison checks bounds, steps, values, origins and order.
        lines.push_back(std::to_string(difference.low) + ".." + std::to_string(difference.high) +
                        " steps " + std::to_string(difference.rangeA.step) + "/" +
                        std::to_string(difference.rangeB.step) + ": " + describe(difference.a) +
                        " | " + describe(difference.b));
    }
    // The runs are cut wherever either file changes step: at 400 only the example does, at 800
    // only the copy. A value of 500 therefore takes step 1600 in the first and 800 in the second,
    // and three parameters differ. From 801 to 1600 both choose 1600 and only radius differs.
    // Values up to 100 and above 1600 produce no line because nothing differs there.
    const std::vector<std::string> expected = {
        "101..400 steps 400/800: strength = 5 (nr_iso400.strength at " + kExample +
            ":13) | strength = 6 (nr_iso800.strength at " + fileB + ":13)",
        "401..800 steps 1600/800: strength = 9 (nr_iso1600.strength at " + kExample +
            ":17) | strength = 6 (nr_iso800.strength at " + fileB + ":13)",
        "401..800 steps 1600/800: radius = 3 (nr_iso1600.radius at " + kExample +
            ":18) | radius = 1.5 (nr.radius at " + fileB + ":4)",
        "401..800 steps 1600/800: mode = strong (nr_iso1600.mode at " + kExample +
            ":19) | mode = soft (nr.mode at " + fileB + ":5)",
        "801..1600 steps 1600/1600: radius = 3 (nr_iso1600.radius at " + kExample +
            ":18) | radius = 2.5 (nr_iso1600.radius at " + fileB + ":18)",
    };
    EXPECT_EQ(expected, lines);
    // A file compared with itself must give no differences, whatever its steps are.
    EXPECT_TRUE(workbench::diff(a, a).empty());
}

// One table of tuning texts, each with every finding lint gives, exactly and with its line.
TEST(TuningWorkbench, LintFindsEachMistakeWithItsLine) {
    const std::string longName(60, 'k');  // "nr." plus 60 characters: 63, read
    // The findings list is exact: an additional, missing or reordered finding fails the case. They
    // are expected in line order, with one that has no line, such as an absent key, before the
    // rest.
    struct Case {
        const char* name;
        std::string text;
        workbench::LintOptions options;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {"clean",
         "[nr]\nstrength = 2\ngain = 1.5\nmode = soft\n" + longName +
             " = 1\nsteps = lo,hi\nindex_steps = hi,lo\nlevels = 1..3,5\netm = @0.5*2,1\n"
             "[lo]\nstep_iso = 100\nstrength = 3\ngain = 2\n[hi]\nstep_iso = 800\nmode = hard\n",
         {},
         {}},
        {"blanks around an item, an item naming no section, an empty item",
         "[nr]\na = 1\nsteps = lo , hi,nope,,lo\n[lo]\nstep_iso = 100\n[hi]\nstep_iso = 200\n",
         {},
         {"t.ini:3: error: item 0 of nr.steps, \"lo \", has blanks around it: items are taken as "
          "they stand, so it names no section (\"lo\" would)",
          "t.ini:3: error: item 1 of nr.steps, \" hi\", has blanks around it: items are taken as "
          "they stand, so it names no section (\"hi\" would)",
          "t.ini:3: error: item 2 of nr.steps, \"nope\", names no section",
          "t.ini:3: warning: item 3 of nr.steps is empty"}},
        {"thresholds missing, not integers, -1",
         "[nr]\nsteps = a,b,c,d\n[a]\nx = 1\n[b]\nstep_iso = high\n[c]\nstep_iso = -1\n"
         "[d]\nstep_iso = 1.5\n",
         {},
         {"t.ini:3: error: section a, listed in nr.steps, has no step_iso: the ISO table leaves "
          "it out",
          "t.ini:4: warning: a.x has no base key nr.x: at other steps the caller's default applies",
          "t.ini:6: error: b.step_iso = \"high\" is not an integer: the ISO table leaves b out",
          "t.ini:8: error: c.step_iso is -1, which means no threshold: the ISO table leaves c out",
          "t.ini:10: error: d.step_iso = \"1.5\" is not an integer: the ISO table leaves d out"}},
        {"a repeated threshold names both sections; a threshold of 0; a section listed twice",
         "[nr]\nsteps = a,b,z,a\n[a]\nstep_iso = 100\n[b]\nstep_iso = 100\n[z]\nstep_iso = 0\n",
         {},
         {"t.ini:2: warning: item 3 of nr.steps lists a again: the table keeps it once",
          "t.ini:6: error: b.step_iso = 100 repeats a.step_iso (t.ini:4): b is never chosen",
          "t.ini:8: warning: z.step_iso is 0, which decision also returns when no step "
          "qualifies: those values read z too"}},
        {"step keys the base lacks: misspelt or new",
         "[nr]\nstrength = 2\nradius = 1\nsteps = lo\n[lo]\nstep_iso = 100\nstrenght = 3\n"
         "radios = 2\nextra = 1\n",
         {},
         {"t.ini:7: error: lo.strenght has no base key nr.strenght; nr.strength is within two "
          "edits of it (misspelt?)",
          "t.ini:8: error: lo.radios has no base key nr.radios; nr.radius is within two edits of "
          "it (misspelt?)",
          "t.ini:9: warning: lo.extra has no base key nr.extra: at other steps the caller's "
          "default applies"}},
        {"values of another type than the base's",
         "[nr]\nstrength = 2\ngain = 1.5\nmode = soft\nsteps = lo\n[lo]\nstep_iso = 100\n"
         "strength = 2.5\ngain = high\nmode = 3\n",
         {},
         {"t.ini:8: error: lo.strength = \"2.5\" is not an integer as nr.strength = \"2\" is: "
          "read as one, the step keeps the base value",
          "t.ini:9: error: lo.gain = \"high\" is not a number as nr.gain = \"1.5\" is: read as "
          "one, the step keeps the base value"}},
        {"types given by how parameters are read",
         "[nr]\nstrength = 2\ngain = 2\nsteps = lo\n[lo]\nstep_iso = 100\nstrength = x\n"
         "gain = 2.5\n",
         {{}, {}, {}, {}, true, {{"strength", int32_t{0}}, {"gain", 0.0f}}},
         {"t.ini:7: error: lo.strength = \"x\" is not a 32-bit integer, as strength is read"}},
        {"a key over 63 characters",
         "[nr]\n" + longName + "k = 1\n[" + std::string(47, 's') + "]\nstep_iso = 5\n",
         {},
         {"t.ini:2: error: nr." + longName +
          "k has 64 characters: the library reads keys of at most 63, so never this one"}},
        {"list items read in part or not at all",
         "[nr]\nlevels = 1..a,1-4,abc,,2,1.. 3\netm = 2*3.5,abc,@,1.5 *2,1e*3,,#1\n",
         {},
         {"t.ini:2: warning: item 0 of nr.levels, \"1..a\", is read in part: \"..a\" is ignored",
          "t.ini:2: warning: item 1 of nr.levels, \"1-4\", is read in part: \"-4\" is ignored",
          "t.ini:2: warning: item 2 of nr.levels, \"abc\", is not a level: it is skipped",
          "t.ini:2: warning: item 3 of nr.levels is empty: it is skipped",
          "t.ini:3: warning: item 0 of nr.etm, \"2*3.5\", is read in part: \".5\" is ignored",
          "t.ini:3: warning: item 1 of nr.etm, \"abc\", is not a multiple: it counts as 1.0",
          "t.ini:3: warning: item 2 of nr.etm, \"@\", is not a multiple: it counts as 1.0",
          "t.ini:3: warning: item 3 of nr.etm, \"1.5 *2\", is read in part: \" *2\" is ignored",
          "t.ini:3: warning: item 5 of nr.etm is empty: it counts as 1.0"}},
        {"lists named by options, not by the naming rules; a key the file lacks",
         "[nr]\nsequence = lo\nsteps = nope\nramp = 1..x\n[lo]\nx = 1\n",
         {{"nr.sequence", "nr.absent"}, {}, {"nr.ramp"}, {}, false, {}},
         {"t.ini: error: nr.absent is not in the file",
          "t.ini:4: warning: item 0 of nr.ramp, \"1..x\", is read in part: \"..x\" is ignored",
          "t.ini:5: error: section lo, listed in nr.sequence, has no step_iso: the ISO table "
          "leaves it out",
          "t.ini:6: warning: lo.x has no base key nr.x: at other steps the caller's default "
          "applies"}},
        {"an index list needs no thresholds",
         "[nr]\nx = 1\nindex_steps = a,b\n[a]\nx = 2\n[b]\n",
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ini = load(c.text);
        // ASSERT ends the whole test here, so a text that doesn't parse also stops the remaining
        // cases.
        ASSERT_NE(nullptr, ini);
        std::vector<std::string> findings;
        // The findings are kept as objects as well as text, because hasErrors below takes the
        // objects.
        const auto found = workbench::lint(ini, c.options);
        for (const auto& finding : found) findings.push_back(workbench::formatFinding(finding));
        EXPECT_EQ(c.findings, findings);
        bool error = false;
        // Derives the expected answer from the expected strings, so hasErrors must be true exactly
        // when one of them is an error. The case of list items read in part has nothing but
        // warnings and must give false.
        for (const auto& line : c.findings) error |= line.find(": error: ") != std::string::npos;
        EXPECT_EQ(error, workbench::hasErrors(found));
    }
}

// Catches lint's reading of list items drifting from the library's: for each item (between two
// others, so that the INI source's trimming of a value leaves its blanks), lint says it is not
// read exactly when the library warns about it.
TEST(TuningWorkbench, LintReadsListItemsAsTheLibraryDoes) {
    // Covers plain levels, ranges in both orders, blanks on either side of the dots, signs, hex,
    // and numbers one above INT32_MAX, both alone and as the end of a range.
    const char* levels[] = {"1",     " 2",    "1..4", "4..1", "1..",        "1..x",
                            "1 ..3", "1.. 3", "x",    "-",    "2147483648", "1..2147483648",
                            "+5",    "0x10",  ""};
    // Covers markers, blanks around the star, an exponent without digits, a value too large for a
    // float (1e40), a count beyond 32 bits and a hexadecimal float.
    const char* multiples[] = {"1",     "0.5*3",  "2*0",           "@@2",   "#",
                               "1.5*x", "1.5 *2", "1.5* 2",        "1e*3",  "1e40",
                               "abc",   " @2",    "3*99999999999", "0x1p1", ""};
    for (const char* item : levels) {
        SCOPED_TRACE(item);
        // Declared inside the loop so that each item has its own capture and an earlier item's
        // warnings aren't counted again.
        LogCapture capture;
        std::vector<int32_t> out;
        parseLevelArray("t", std::string("9,") + item + ",9", out);
        // Taken before lint runs, so nothing logged while loading or linting the text can count as
        // the parser's warning. For levels, any captured line counts.
        const bool libraryWarns = !capture.lines().empty();
        const auto findings =
            workbench::lint(load(std::string("[nr]\nlevels = 9,") + item + ",9\n"), {});
        // An item read in part counts as read: "1..x" yields a partial-read finding, so the
        // library must stay silent, while "abc" would be skipped and needs a warning. Looking at
        // the first finding is enough, since the 9 on either side is a valid level.
        const bool lintSaysUnread =
            !findings.empty() && findings[0].message.find("read in part") == std::string::npos;
        EXPECT_EQ(libraryWarns, lintSaysUnread);
    }
    for (const char* item : multiples) {
        SCOPED_TRACE(item);
        LogCapture capture;
        std::vector<float> out;
        // Needed as an output argument by parseETMArray; its result isn't checked here.
        int32_t marked = 0;
        parseETMArray("t", std::string("9,") + item + ",9", marked, out, nullptr);
        bool libraryWarns = false;
        // Only lines of warning priority count, unlike in the loop for levels, so a message logged
        // at another priority doesn't make an item look unread.
        for (const auto& line : capture.lines()) libraryWarns |= line.priority == ANDROID_LOG_WARN;
        const auto findings =
            workbench::lint(load(std::string("[nr]\netm = 9,") + item + ",9\n"), {});
        // Same rule as for levels: "1.5 *2" is read in part, with " *2" ignored, and counts as
        // read, while "abc" counts as 1.0 and must come with a warning from the library.
        const bool lintSaysUnread =
            !findings.empty() && findings[0].message.find("read in part") == std::string::npos;
        EXPECT_EQ(libraryWarns, lintSaysUnread);
    }
}

}  // namespace
}  // namespace zevcam::test
