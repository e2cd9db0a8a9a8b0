// The tool's tuning commands on generated files of 1, 4 and 16 MiB, each shaped as the worst case
// its command had: thousands of step sections for explain, sweep and diff, tens of thousands of
// findings for lint, thousands of base and step keys for lint's misspelling search, and a long
// device dump. Every command must stay near-linear: its time over its baseline's, measured in the
// same run on the same sizes, stays flat (or falls) from 1 to 16 MiB. The baselines are the load
// of the file (BM_Load) and, for the dump, splitting its lines into a hash set (BM_DumpLines);
// both grow faster than the size once the data outgrows the caches, and so do the commands.
// Against the floor of any command, the line ends counted as `wc -l` counts them (BM_CountLines),
// explain and sweep of one module of a file of modules stay within 40 times it and lint of such
// a file within 150 times it, many findings included.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "tools/tuning/tuning_lint.h"
#include "tools/tuning/tuning_queries.h"
#include <host_properties/property_dump.h>
#include <zevcfg_ini/ini_provider.h>

namespace {

namespace queries = zevcam::tool::queries;

// A file of about `bytes` bytes: a base section, then step sections with a threshold and a
// parameter each. `list` receives their names, comma-separated (too long for one INI line, so
// it goes in as --steps would).
std::string stepsFile(size_t bytes, std::string* list, int32_t strengthOffset = 0) {
    std::string text = "[nr]\nstrength = 2\nradius = 1.5\nmode = soft\n";
    list->clear();
    for (int32_t i = 1; text.size() < bytes; ++i) {
        const std::string name = "nr_iso" + std::to_string(i);
        text += "[" + name + "]\nstep_iso = " + std::to_string(i * 10) +
                "\nstrength = " + std::to_string(i + strengthOffset) + "\n";
        if (i > 1) *list += ',';
        *list += name;
    }
    return text;
}

// Lines of level lists with unreadable items, a finding every ten bytes or so (at the density of
// a file written all wrong the findings alone take some 15 times the file's size in memory).
std::string findingsFile(size_t bytes) {
    std::string text = "[nr]\n";
    for (int i = 0; text.size() < bytes; ++i) {
        text += "k" + std::to_string(i) + "_levels = " + "x,y,z,1..a,2-3,,q,4*,w,e,r,t\n";
    }
    return text;
}

// A base section and a step section of as many keys each, none of the step's in the base:
// every one is searched for a misspelt base key.
std::string keysFile(size_t bytes) {
    std::string base = "[nr]\nsteps = s\n";
    std::string step = "[s]\nstep_iso = 100\n";
    for (int i = 0; base.size() + step.size() < bytes; ++i) {
        base += "param_" + std::to_string(1000000 + i) + " = 1\n";
        step += "other_" + std::to_string(1000000 + i) + " = 1\n";
    }
    return base + step;
}

// A file of about `bytes` bytes as a camera's tuning is kept: module after module, each a base
// section with its ISO step list and three step sections; with `mistakes`, each step also holds
// a misspelt key and a value not of its type, and each module a level list with unreadable
// items (some eleven findings a module, a finding every 40 bytes).
std::string modulesFile(size_t bytes, bool mistakes) {
    std::string text;
    for (int m = 0; text.size() < bytes; ++m) {
        const std::string base = "mod" + std::to_string(m);
        text += "[" + base +
                "]\nstrength = 2\nradius = 1.5\nmode = soft\nchroma = 4\nsteps = " + base +
                "_iso100," + base + "_iso400," + base + "_iso1600\nlevels = 1..4,7\n";
        int i = 0;
        for (const char* iso : {"100", "400", "1600"}) {
            text += "[" + base + "_iso" + iso + "]\nstep_iso = " + iso +
                    "\nstrength = " + std::to_string(3 + i) + "\nradius = " + std::to_string(i) +
                    ".5\n";
            if (mistakes) text += "strenght = " + std::to_string(i) + "\nchroma = x\n";
            ++i;
        }
        if (mistakes) text += "[" + base + "x]\nk_levels = x,y,1..a,,4*\n";
    }
    return text;
}

std::string dumpFile(size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += "[vendor.camera.test.property" + std::to_string(i) + "]: [value " +
                std::to_string(i) + "]\n";
        if (i % 100 == 0)
            text += "[ro.long" + std::to_string(i) + "]: [" + std::string(120, 'v') + "]\n";
    }
    return text;
}

queries::Query queryOf(const zevcfg::ini::ProviderHandle& ini, const std::string& list) {
    queries::Query query;
    query.ini = ini;
    query.steps = list;
    query.section = "nr";
    query.defaults = {{"strength", int32_t{0}}, {"radius", 0.0f}};
    query.tag = "bench";
    return query;
}

void setSize(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetComplexityN(static_cast<int64_t>(bytes));
}

// The baseline: reading the file as the commands do, with nothing done on it.
void BM_Load(benchmark::State& state) {
    std::string list;
    const std::string text = stepsFile(static_cast<size_t>(state.range(0)), &list);
    for (auto _ : state) {
        std::vector<zevcfg::ini::LoadProblem> problems;
        benchmark::DoNotOptimize(zevcfg::ini::loadStringTolerant(text, "bench.ini", problems));
    }
    setSize(state, text.size());
}

void BM_ExplainEveryStep(benchmark::State& state) {
    std::string list;
    const std::string text = stepsFile(static_cast<size_t>(state.range(0)), &list);
    for (auto _ : state) {
        const queries::Query query = queryOf(zevcfg::ini::loadString(text, "bench.ini"), list);
        benchmark::DoNotOptimize(queries::explainEveryStep(query, queries::buildTable(query)));
    }
    setSize(state, text.size());
}

void BM_Sweep(benchmark::State& state) {
    std::string list;
    const std::string text = stepsFile(static_cast<size_t>(state.range(0)), &list);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            queries::sweep(queryOf(zevcfg::ini::loadString(text, "bench.ini"), list)));
    }
    setSize(state, text.size());
}

void BM_Diff(benchmark::State& state) {
    std::string list;
    const std::string a = stepsFile(static_cast<size_t>(state.range(0)), &list);
    const std::string b = stepsFile(static_cast<size_t>(state.range(0)), &list, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(queries::diff(queryOf(zevcfg::ini::loadString(a, "a.ini"), list),
                                               queryOf(zevcfg::ini::loadString(b, "b.ini"), list)));
    }
    setSize(state, a.size() + b.size());
}

void lintText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::vector<zevcfg::ini::LoadProblem> problems;
        const auto ini = zevcfg::ini::loadStringTolerant(text, "bench.ini", problems);
        benchmark::DoNotOptimize(queries::lint(ini, {}, problems));
    }
    setSize(state, text.size());
}

// The floor of every command at size: what `wc -l` does, the file's line ends counted.
void BM_CountLines(benchmark::State& state) {
    const std::string text = modulesFile(static_cast<size_t>(state.range(0)), false);
    for (auto _ : state) {
        size_t lines = 0;
        for (const char* at = text.data();
             (at = static_cast<const char*>(std::memchr(at, '\n', text.data() + text.size() - at)));
             ++at) {
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    setSize(state, text.size());
}

// explain and sweep of one module of a large file, as the commands run them: the file loaded,
// the list read from its key, the types inferred, every run explained (or swept).
template <bool kSweep>
void moduleCommand(benchmark::State& state) {
    const std::string text = modulesFile(static_cast<size_t>(state.range(0)), false);
    for (auto _ : state) {
        std::vector<zevcfg::ini::LoadProblem> problems;
        queries::Query query;
        query.ini = zevcfg::ini::loadStringTolerant(text, "bench.ini", problems);
        query.section = "mod5";
        query.stepsKey = "mod5.steps";
        query.steps = query.ini->getStr(query.stepsKey, "");
        query.tag = "bench";
        const StepTable table = queries::buildTable(query);
        queries::inferTypes(query, table);
        if constexpr (kSweep) {
            benchmark::DoNotOptimize(queries::sweep(query, table));
        } else {
            benchmark::DoNotOptimize(queries::explainEveryStep(query, table));
        }
    }
    setSize(state, text.size());
}

void BM_ExplainModule(benchmark::State& state) {
    moduleCommand<false>(state);
}

void BM_SweepModule(benchmark::State& state) {
    moduleCommand<true>(state);
}

void BM_LintModules(benchmark::State& state) {
    lintText(state, modulesFile(static_cast<size_t>(state.range(0)), false));
}

void BM_LintModulesManyFindings(benchmark::State& state) {
    lintText(state, modulesFile(static_cast<size_t>(state.range(0)), true));
}

void BM_LintManyFindings(benchmark::State& state) {
    lintText(state, findingsFile(static_cast<size_t>(state.range(0))));
}

void BM_LintManyKeys(benchmark::State& state) {
    lintText(state, keysFile(static_cast<size_t>(state.range(0))));
}

// The dump's baseline: its lines split and each name looked up in a hash set, the least a
// reader that refuses repeated names does.
void BM_DumpLines(benchmark::State& state) {
    const std::string text = dumpFile(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_set<std::string_view> names;
        std::string_view rest = text;
        while (!rest.empty()) {
            const size_t newline = rest.find('\n');
            const std::string_view line = rest.substr(0, newline);
            rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
            names.insert(line.substr(0, line.find(']')));
        }
        benchmark::DoNotOptimize(names.size());
    }
    setSize(state, text.size());
}

void BM_ParseDump(benchmark::State& state) {
    const std::string text = dumpFile(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zevcam::host::parsePropertyDump(text));
    setSize(state, text.size());
}

constexpr int64_t kMiB = int64_t{1} << 20;

#define SIZES(bm)                       \
    BENCHMARK(bm)                       \
        ->Arg(kMiB)                     \
        ->Arg(4 * kMiB)                 \
        ->Arg(16 * kMiB)                \
        ->Unit(benchmark::kMillisecond) \
        ->Complexity(benchmark::oN)

SIZES(BM_CountLines);
SIZES(BM_Load);
SIZES(BM_ExplainModule);
SIZES(BM_SweepModule);
SIZES(BM_LintModules);
SIZES(BM_LintModulesManyFindings);
SIZES(BM_ExplainEveryStep);
SIZES(BM_Sweep);
SIZES(BM_Diff);
SIZES(BM_LintManyFindings);
SIZES(BM_LintManyKeys);
SIZES(BM_DumpLines);
SIZES(BM_ParseDump);

}  // namespace
