// Lint of tuning files: every finding with its line and check name, the INI source's refusals
// among them, sections no step list reaches, and list items judged as the library reads them.
#include "tools/tuning/tuning_lint.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/tuning.h>

#include "support/log_capture.h"
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::test {

namespace queries = zevcam::tool::queries;
namespace {

// Lints `text`, loaded as the lint command loads a file: tolerantly, its refusals passed on.
std::vector<queries::Finding> lintText(const std::string& text,
                                       const queries::LintOptions& options = {}) {
    // The loader puts what it refuses in here, and lint turns it into findings next to its own.
    // The name t.ini is what the expected findings start with.
    std::vector<zevcfg::ini::LoadProblem> problems;
    const auto ini = zevcfg::ini::loadStringTolerant(text, "t.ini", problems);
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function
    // returning findings cannot do.
    EXPECT_NE(nullptr, ini);
    return queries::lint(ini, options, problems);
}

// Keeps the order lint gave, so comparing the result with a list checks order as well as wording.
std::vector<std::string> formatAll(const std::vector<queries::Finding>& findings) {
    std::vector<std::string> lines;
    for (const auto& finding : findings) lines.push_back(queries::formatFinding(finding));
    return lines;
}

// Default options but for one check left out by its name, the one that findings show in square
// brackets.
queries::LintOptions ignoring(const std::string& check) {
    queries::LintOptions options;
    options.ignore = {check};
    return options;
}

// A tuning text and every finding lint gives for it, exactly and with its line.
struct LintCase {
    const char* name;
    std::string text;
    queries::LintOptions options;
    // Whole formatted lines in the order lint must give them; an empty list means the text must
    // give no finding at all.
    std::vector<std::string> findings;
};

// One table of tuning texts, each with every finding lint gives, exactly and with its line.
TEST(TuningLint, FindsEachMistakeWithItsLine) {
    // The clean row uses this name as it is, the longest key still read; the row on long keys
    // appends one more k, which makes 64 and must be reported.
    const std::string longName(60, 'k');  // "nr." plus 60 characters: 63, read
    // Options are filled by position, so a new LintOptions field placed before the end shifts
    // these rows. In the row on lists named by options the fifth value is false: nr.steps = nope
    // then gives no finding, because the key's name no longer makes it a step list, while
    // nr.sequence and nr.ramp are checked since they are named.
    const LintCase cases[] = {
        {"clean",
         "[nr]\nstrength = 2\ngain = 1.5\nmode = soft\n" + longName +
             " = 1\nsteps = lo,hi\nindex_steps = nr,hi,lo\nlevels = 1..3,5\netm = @0.5*2,1\n"
             "[lo]\nstep_iso = 100\nstrength = 3\ngain = 2\n[hi]\nstep_iso = 800\nmode = hard\n",
         {},
         {}},
        {"blanks around an item, an item naming no section, an empty item",
         "[nr]\na = 1\nsteps = lo , hi,nope,,lo\n[lo]\nstep_iso = 100\n[hi]\nstep_iso = 200\n",
         {},
         {"t.ini:3: error: item 0 of nr.steps, \"lo \", has blanks around it: items are taken as "
          "they stand, so it names no section (\"lo\" would) [blank-in-list]",
          // One cause, one finding: the section the blank leaves out is named in it.
          "t.ini:3: error: item 1 of nr.steps, \" hi\", has blanks around it: items are taken as "
          "they stand, so it names no section (\"hi\" would); so section hi is in no step list "
          "(its keys are checked against nr all the same) [blank-in-list]",
          "t.ini:3: error: item 2 of nr.steps, \"nope\", names no section [unknown-section]",
          "t.ini:3: warning: item 3 of nr.steps is empty [empty-item]"}},
        {"a blank with its check left out: the section it leaves out is said on its own",
         "[nr]\na = 1\nsteps = lo, hi\n[lo]\nstep_iso = 100\n[hi]\nstep_iso = 200\n",
         ignoring("blank-in-list"),
         {"t.ini:6: warning: section hi is in no step list: item 1 of nr.steps has blanks around "
          "its name; its keys are checked against nr all the same [orphaned-section]"}},
        {"thresholds missing, not integers, -1",
         "[nr]\nsteps = a,b,c,d\n[a]\nx = 1\n[b]\nstep_iso = high\n[c]\nstep_iso = -1\n"
         "[d]\nstep_iso = 1.5\n",
         {},
         {"t.ini:3: error: section a, listed in nr.steps, has no step_iso: the ISO table leaves "
          "it out [missing-step-iso]",
          "t.ini:4: warning: a.x has no base key nr.x: at other steps the caller's default applies "
          "[key-not-in-base]",
          "t.ini:6: error: b.step_iso = \"high\" is not an integer: the ISO table leaves b out "
          "[bad-step-iso]",
          "t.ini:8: error: c.step_iso is -1, which means no threshold: the ISO table leaves c out "
          "[bad-step-iso]",
          "t.ini:10: error: d.step_iso = \"1.5\" is not an integer: the ISO table leaves d out "
          "[bad-step-iso]"}},
        {"a repeated threshold names both sections; a threshold of 0; a section listed twice",
         "[nr]\nsteps = a,b,z,a\n[a]\nstep_iso = 100\n[b]\nstep_iso = 100\n[z]\nstep_iso = 0\n",
         {},
         {"t.ini:2: warning: item 3 of nr.steps lists a again: the table keeps it once "
          "[repeated-item]",
          "t.ini:6: error: b.step_iso = 100 repeats a.step_iso (t.ini:4): b is never chosen "
          "[repeated-threshold]",
          "t.ini:8: warning: z.step_iso is 0, which decision also returns when no step "
          "qualifies: those values read z too [zero-threshold]"}},
        {"step keys the base lacks: misspelt or new",
         "[nr]\nstrength = 2\nradius = 1\nsteps = lo\n[lo]\nstep_iso = 100\nstrenght = 3\n"
         "radios = 2\nextra = 1\n",
         {},
         {"t.ini:7: error: lo.strenght has no base key nr.strenght; nr.strength is within two "
          "edits of it (misspelt?) [misspelt-key]",
          "t.ini:8: error: lo.radios has no base key nr.radios; nr.radius is within two edits of "
          "it (misspelt?) [misspelt-key]",
          "t.ini:9: warning: lo.extra has no base key nr.extra: at other steps the caller's "
          "default applies [key-not-in-base]"}},
        {"values of another type than the base's",
         "[nr]\nstrength = 2\ngain = 1.5\nmode = soft\nsteps = lo\n[lo]\nstep_iso = 100\n"
         "strength = 2.5\ngain = high\nmode = 3\n",
         {},
         {"t.ini:8: error: lo.strength = \"2.5\" is not an integer as nr.strength = \"2\" is: "
          "read as one, the step keeps the base value [type-mismatch]",
          "t.ini:9: error: lo.gain = \"high\" is not a number as nr.gain = \"1.5\" is: read as "
          "one, the step keeps the base value [type-mismatch]"}},
        {"types given by how parameters are read",
         "[nr]\nstrength = 2\ngain = 2\nsteps = lo\n[lo]\nstep_iso = 100\nstrength = x\n"
         "gain = 2.5\n",
         {{}, {}, {}, {}, true, {{"strength", int32_t{0}}, {"gain", 0.0f}}, {}},
         {"t.ini:7: error: lo.strength = \"x\" is not a 32-bit integer, as strength is read "
          "[type-mismatch]"}},
        {"a key over 63 characters",
         "[nr]\n" + longName + "k = 1\n[" + std::string(47, 's') + "]\nstep_iso = 5\n",
         {},
         {"t.ini:2: error: nr." + longName +
          "k has 64 characters: the library reads keys of at most 63, so never this one "
          "[long-key]"}},
        {"list items read in part or not at all",
         "[nr]\nlevels = 1..a,1-4,abc,,2,1.. 3\netm = 2*3.5,abc,@,1.5 *2,1e*3,,#1\n",
         {},
         {"t.ini:2: warning: item 0 of nr.levels, \"1..a\", is read in part: \"..a\" is ignored "
          "[partly-read-item]",
          "t.ini:2: warning: item 1 of nr.levels, \"1-4\", is read in part: \"-4\" is ignored "
          "[partly-read-item]",
          "t.ini:2: warning: item 2 of nr.levels, \"abc\", is not a level: it is skipped "
          "[unread-list-item]",
          "t.ini:2: warning: item 3 of nr.levels is empty: it is skipped [unread-list-item]",
          "t.ini:3: warning: item 0 of nr.etm, \"2*3.5\", is read in part: \".5\" is ignored "
          "[partly-read-item]",
          "t.ini:3: warning: item 1 of nr.etm, \"abc\", is not a multiple: it counts as 1.0 "
          "[unread-list-item]",
          "t.ini:3: warning: item 2 of nr.etm, \"@\", is not a multiple: it counts as 1.0 "
          "[unread-list-item]",
          "t.ini:3: warning: item 3 of nr.etm, \"1.5 *2\", is read in part: \" *2\" is ignored "
          "[partly-read-item]",
          "t.ini:3: warning: item 5 of nr.etm is empty: it counts as 1.0 [unread-list-item]"}},
        {"lists named by options, not by the naming rules; a key the file lacks",
         "[nr]\nsequence = lo\nsteps = nope\nramp = 1..x\n[lo]\nx = 1\n",
         {{"nr.sequence", "nr.absent"}, {}, {"nr.ramp"}, {}, false, {}, {}},
         {"t.ini: error: nr.absent is not in the file [missing-list]",
          "t.ini:4: warning: item 0 of nr.ramp, \"1..x\", is read in part: \"..x\" is ignored "
          "[partly-read-item]",
          "t.ini:5: error: section lo, listed in nr.sequence, has no step_iso: the ISO table "
          "leaves it out [missing-step-iso]",
          "t.ini:6: warning: lo.x has no base key nr.x: at other steps the caller's default "
          "applies [key-not-in-base]"}},
        // Position 0 is also decision's answer for no step: past the last position, values read
        // it, and where it differs from the base that is said; the base at position 0 is clean.
        {"an index list needs no thresholds; its position 0 is no step too",
         "[nr]\nx = 1\nindex_steps = a,b\n[a]\nx = 2\n[b]\n",
         {},
         {"t.ini:3: warning: item 0 of nr.index_steps, a, sets x = 2 (nr has 1): decision answers "
          "0 also when no position qualifies, so values past the last position read a, not nr "
          "[index-zero-is-no-step]"}},
        {"position 0 that sets only what the base sets, alike",
         "[nr]\nx = 1\nindex_steps = a,b\n[a]\nx = 1\n[b]\nx = 3\n",
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = lintText(c.text, c.options);
        // Compares the complete lists, so an extra or misplaced finding fails just as a missing
        // one does.
        EXPECT_EQ(c.findings, formatAll(found));
        // The expected answer of hasErrors is derived from the row's own lines: one ": error: " is
        // enough for true, while rows with warnings alone, such as the index list whose position 0
        // differs from the base, must give false.
        bool error = false;
        for (const auto& line : c.findings) error |= line.find(": error: ") != std::string::npos;
        EXPECT_EQ(error, queries::hasErrors(found));
    }
}

// Catches lint's reading of list items drifting from the library's: for each item (between two
// others, so that the INI source's trimming of a value leaves its blanks), lint says it is not
// read exactly when the library warns about it.
TEST(TuningLint, ReadsListItemsAsTheLibraryDoes) {
    // Level items at the edges of the syntax: blanks before and inside, ranges going up, down and
    // without an end, a sign, a hex number, an empty item, and 2147483648, one more than int32_t
    // can hold.
    const char* levels[] = {"1",     " 2",    "1..4", "4..1", "1..",        "1..x",
                            "1 ..3", "1.. 3", "x",    "-",    "2147483648", "1..2147483648",
                            "+5",    "0x10",  ""};
    // The same for multiples, with numbers too large for their type: 1e40 is beyond a float's
    // range of about 3.4e38, and the count 99999999999 does not fit in 32 bits. 0x1p1 is a
    // hexadecimal float, equal to 2.
    const char* multiples[] = {"1",     "0.5*3",  "2*0",           "@@2",   "#",
                               "1.5*x", "1.5 *2", "1.5* 2",        "1e*3",  "1e40",
                               "abc",   " @2",    "3*99999999999", "0x1p1", ""};
    for (const char* item : levels) {
        SCOPED_TRACE(item);
        // A capture for each item, in place before the parser runs, so that a warning about one
        // item is not counted for the next.
        LogCapture capture;
        std::vector<int32_t> out;
        // The item " 2" becomes "9, 2,9": its blank is inside the value, where trimming the ends
        // of the value does not reach it. The parsed numbers in out are not compared; the log is
        // what counts.
        parseLevelArray("t", std::string("9,") + item + ",9", out);
        // For levels a line of any priority counts as a warning; the loop over multiples below
        // looks at the priority instead.
        const bool libraryWarns = !capture.lines().empty();
        const auto findings = lintText(std::string("[nr]\nlevels = 9,") + item + ",9\n");
        // A "read in part" finding still means that the library took a value, so it counts as
        // read. The item "1..x" is such a case, and the library must then stay silent; the empty
        // item is reported as skipped, and the library must warn. Looking at the first finding is
        // enough because the 9s around the item are plain levels.
        const bool lintSaysUnread =
            !findings.empty() && findings[0].message.find("read in part") == std::string::npos;
        // Equality checks both directions: lint must neither miss an item that the library warns
        // about nor report one as unread that the library takes silently.
        EXPECT_EQ(libraryWarns, lintSaysUnread);
    }
    for (const char* item : multiples) {
        SCOPED_TRACE(item);
        LogCapture capture;
        std::vector<float> out;
        // marked and out are there because parseETMArray needs somewhere to put its results; the
        // test reads neither.
        int32_t marked = 0;
        parseETMArray("t", std::string("9,") + item + ",9", marked, out, nullptr);
        bool libraryWarns = false;
        // Log lines of other priorities do not mean that an item was rejected, so they are passed
        // over.
        for (const auto& line : capture.lines()) libraryWarns |= line.priority == ANDROID_LOG_WARN;
        const auto findings = lintText(std::string("[nr]\netm = 9,") + item + ",9\n");
        // Unread does not mean dropped here: "abc" counts as 1.0 and keeps its place in the list,
        // yet lint reports it and the library must warn. "1.5 *2" is read as 1.5 with the rest
        // ignored, so it counts as read.
        const bool lintSaysUnread =
            !findings.empty() && findings[0].message.find("read in part") == std::string::npos;
        EXPECT_EQ(libraryWarns, lintSaysUnread);
    }
}

// The faults that hid others: a blank in a step list orphans a section whose misspelt key was
// then never reported, a section with step_iso that no list names, and syntax errors that
// stopped the whole check. Each row: every finding, once, in line order.
TEST(TuningLint, FindsWhatOtherMistakesHid) {
    const LintCase cases[] = {
        {"a blank orphans a section; its keys are still checked",
         "[nr]\nstrength = 2\nsteps = nr_iso100, nr_iso400\n[nr_iso100]\nstep_iso = 100\n"
         "[nr_iso400]\nstep_iso = 400\nstrenght = 3\n",
         {},
         {"t.ini:3: error: item 1 of nr.steps, \" nr_iso400\", has blanks around it: items are "
          "taken as they stand, so it names no section (\"nr_iso400\" would); so section "
          "nr_iso400 is in no step list (its keys are checked against nr all the same) "
          "[blank-in-list]",
          "t.ini:8: error: nr_iso400.strenght has no base key nr.strenght; nr.strength is within "
          "two edits of it (misspelt?) [misspelt-key]"}},
        {"a section with step_iso in no list, checked against the base its name starts with",
         "[nr]\nstrength = 2\nsteps = nr_iso100\n[sharp]\namount = 1\nsteps = sharp_low\n"
         "[nr_iso100]\nstep_iso = 100\n[sharp_low]\nstep_iso = 100\n[nr_iso800]\n"
         "step_iso = 800\nstrenth = 4\n",
         {},
         {"t.ini:11: warning: section nr_iso800 has step_iso but no step list names it (not "
          "nr.steps); its keys are checked against nr all the same [orphaned-section]",
          "t.ini:13: error: nr_iso800.strenth has no base key nr.strenth; nr.strength is within "
          "two edits of it (misspelt?) [misspelt-key]"}},
        {"no step list checked: nothing is orphaned",
         "[nr]\nstrength = 2\n[nr_iso100]\nstep_iso = 100\n",
         {},
         {}},
        {"every syntax error, once, and the rest still checked",
         "[nr]\nstrength = 2\nstrength = 3\nnot a line\nsteps = lo\n[lo]\nstep_iso = 100\n"
         "strenght = 1\n[nr]\nradius = 1\n[bad\n",
         {},
         {"t.ini:3: error: key nr.strength given twice (first on line 2, whose value the tolerant "
          "read keeps): the INI source refuses the file [duplicate-key]",
          "t.ini:4: error: cannot parse: expected [section], name = value or a comment: the INI "
          "source refuses the file [syntax-error]",
          "t.ini:8: error: lo.strenght has no base key nr.strenght; nr.strength is within two "
          "edits of it (misspelt?) [misspelt-key]",
          "t.ini:9: error: section nr is opened again (first on line 1) [repeated-section]",
          "t.ini:11: error: cannot parse: expected [section], name = value or a comment: the INI "
          "source refuses the file [syntax-error]"}},
        {"checks left out by name",
         "[nr]\nstrength = 2\nsteps = lo,,nope\n[lo]\nstep_iso = 0\nextra = 1\n",
         {{}, {}, {}, {}, true, {}, {"empty-item", "key-not-in-base"}},
         {"t.ini:3: error: item 2 of nr.steps, \"nope\", names no section [unknown-section]",
          "t.ini:5: warning: lo.step_iso is 0, which decision also returns when no step "
          "qualifies: those values read lo too [zero-threshold]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One comparison covers wording, order and number, so a mistake reported twice, once by
        // the loader and once by a check, fails too.
        EXPECT_EQ(c.findings, formatAll(lintText(c.text, c.options)));
    }
}

// Every check has a distinct name, and a finding's name is one of them.
TEST(TuningLint, CheckNamesAreDistinct) {
    const auto& names = queries::lintCheckNames();
    // A set drops repeats, so equal sizes mean that no name occurs twice.
    const std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(names.size(), unique.size());
    // Pins the number of checks: adding or removing one has to change this line as well.
    EXPECT_EQ(20u, names.size());
}

// Optimal string alignment distance, in full: the reference the indexed search must agree with.
size_t fullDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
    // row and column stand for the empty prefix.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Against an empty prefix the cost is the length of the other one: i deletions here, j
    // insertions in the next loop.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of a deletion, an insertion, and a substitution, which is free when the
            // two characters are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped cost one edit instead of two substitutions, so strength and
            // strenght are 1 apart. A swapped pair cannot be edited again, which makes "ca" to
            // "abc" cost 3. The tests for i > 1 and j > 1 come first because they keep the indices
            // i - 2 and j - 2 in range.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Catches the indexed misspelling search missing a base key within two edits (a swap, an
// insertion, a deletion, two substitutions, names of one or two characters) or suggesting one
// further away: its answers equal those of the full distance against every base key.
TEST(TuningLint, MisspeltKeysAreFoundAsByTheFullDistance) {
    // The order matters: where two base keys are equally near, the earlier one is the expected
    // suggestion.
    const std::vector<std::string> base = {"strength", "radius", "gain", "mode", "ab", "abc", "x"};
    const std::vector<std::string> steps = {
        "strenght", "strngth", "strenggth", "stranght", "radios", "rdius",    "ba", "cab",
        "bca",      "xyz",     "y",         "g",        "gian",   "moderate", "ga"};
    std::string text = "[nr]\nsteps = s\n";
    for (const auto& name : base) text += name + " = 1\n";
    // A valid threshold other than 0, so that the step section itself adds no finding to the list.
    text += "[s]\nstep_iso = 1\n";
    for (const auto& name : steps) text += name + " = 1\n";
    queries::LintOptions options;
    // A key close to no base key would otherwise give this warning; without it, misspelt-key
    // findings are what remains to compare.
    options.ignore = {"key-not-in-base"};
    std::vector<std::string> expected;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string* best = nullptr;
        // One more than the two edits allowed, so a base key at distance 3 or more is never taken.
        size_t bestDistance = 3;
        for (const auto& name : base) {
            const size_t distance = fullDistance(name, steps[i]);
            // Strictly smaller, so the first of equals stays: "ga" is 2 edits from gain, ab and x
            // alike, and gain is expected. A nearer key still replaces an earlier one: "y" is 2
            // from ab but 1 from x.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &name;
            }
        }
        // This happens for "moderate": its nearest base key, mode, is 4 edits away.
        if (best == nullptr) continue;
        // base.size() + 5 + i is the key's line: 7 + 5 + 0 = 12 for the first step key.
        expected.push_back("t.ini:" + std::to_string(base.size() + 5 + i) + ": error: s." +
                           steps[i] + " has no base key nr." + steps[i] + "; nr." + *best +
                           " is within two edits of it (misspelt?) [misspelt-key]");
    }
    // Checks the reference itself: all 15 step keys but "moderate" have a base key within two
    // edits. Without this line, a reference that found nothing would agree with a search that
    // found nothing.
    EXPECT_EQ(14u, expected.size());
    EXPECT_EQ(expected, formatAll(lintText(text, options)));
}

}  // namespace
}  // namespace zevcam::test
