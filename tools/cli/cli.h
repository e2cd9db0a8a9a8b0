// Pieces every command's command line is built from: checks with messages that say what is
// accepted, and options bound to numbers read by the tool's own strict parsers (CLI11's own
// conversion reads "010" as octal and lets unsigned values wrap).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zevcam::tool::cli {

// Refuses an empty value: for paths, names and families.
CLI::Validator nonEmpty();

// Accepts exactly one of `choices`, case-sensitively; the complaint lists them.
CLI::Validator oneOf(const std::vector<std::string>& choices);

// Accepts one of `choices` in any case and rewrites the value to the choice's own spelling
// ("nv12" becomes "NV12"), so the command sees the name as its table writes it. A transform:
// `option->transform(cli::oneOfAnyCase(...))` (check() would discard the rewrite).
CLI::Validator oneOfAnyCase(const std::vector<std::string>& choices);

// An option (name "--id") or positional (name "ID") bound to `target`, read as parseUnsigned64
// reads it: decimal or 0x hex, up to 2^64 - 1.
CLI::Option* addUnsigned64(CLI::App& app, const std::string& name, uint64_t& target,
                           const std::string& description);

// As addUnsigned64, for a signed decimal integer within [low, high].
CLI::Option* addInt32(CLI::App& app, const std::string& name, int32_t& target,
                      const std::string& description, int32_t low = INT32_MIN,
                      int32_t high = INT32_MAX);

// As addUnsigned64, for a finite float.
CLI::Option* addFiniteFloat(CLI::App& app, const std::string& name, float& target,
                            const std::string& description);

// An option taken once per occurrence and any number of times ("--load a --load b"), never
// swallowing the words after its value.
CLI::Option* addRepeatable(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                           const std::string& description);

// "--json": print the result as JSON (docs/json.md shows each command's shape).
CLI::Option* addJsonFlag(CLI::App& app, bool& target);

// Runs `check` once the whole command line of `app` is parsed, to refuse (by throwing
// CLI::ValidationError) a combination of options no single option's check can see. It is skipped
// while an unknown argument is left over, so that the parser names that one first.
void checkWhenParsed(CLI::App& app, std::function<void()> check);

}  // namespace zevcam::tool::cli
