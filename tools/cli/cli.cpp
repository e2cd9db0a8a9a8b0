/*
 * Builds validators and typed options on top of CLI11. A validator returns an empty string to
 * accept a value and the error text to refuse it. The number options are registered as strings, so
 * that the parse functions used here, not CLI11's own conversion, decide what counts as a number:
 * CLI11 runs the check first, then the callback parses the same text again and stores the result.
 * Targets are held by reference, so they must outlive the parse, and they keep their value when
 * the option is not given.
 */
#include "tools/cli/cli.h"

#include <utility>

#include "tools/cli/numbers.h"
#include "tools/cli/text.h"

namespace zevcam::tool::cli {

namespace {

// Not "quoted": std::quoted would win by argument-dependent lookup for a non-const string.
std::string inQuotes(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

CLI::Validator nonEmpty() {
    return CLI::Validator(
        [](const std::string& value) {
            return value.empty() ? std::string("must not be empty") : std::string();
        },
        "", "NON_EMPTY");
}

// The validator keeps its own copies of choices and list, as it outlives this call. Choices a and
// b make the list "a, b", shown in the help as {a, b}; with no choices every value is refused.
CLI::Validator oneOf(const std::vector<std::string>& choices) {
    std::string list;
    for (const std::string& choice : choices) list += (list.empty() ? "" : ", ") + choice;
    return CLI::Validator(
        [choices, list](const std::string& value) {
            for (const std::string& choice : choices) {
                if (value == choice) return std::string();
            }
            return inQuotes(value) + " is not one of " + list + " (case-sensitive)";
        },
        "{" + list + "}", "ONE_OF");
}

// Attach it with transform(): CLI11's check() hands a validator a copy of the value, and the
// rewrite to the listed spelling would be lost.
CLI::Validator oneOfAnyCase(const std::vector<std::string>& choices) {
    std::string list;
    for (const std::string& choice : choices) list += (list.empty() ? "" : ", ") + choice;
    return CLI::Validator(
        [choices, list](std::string& value) {
            for (const std::string& choice : choices) {
                if (equalAnyCase(value, choice)) {
                    // The first choice that matches wins, so code after the parse can compare with
                    // the exact spelling.
                    value = choice;
                    return std::string();
                }
            }
            return inQuotes(value) + " is not one of " + list + " (in any case)";
        },
        "{" + list + "}", "ONE_OF_ANY_CASE");
}

CLI::Option* addUnsigned64(CLI::App& app, const std::string& name, uint64_t& target,
                           const std::string& description) {
    const CLI::Validator check(
        [](const std::string& value) {
            return parseUnsigned64(value)
                       ? std::string()
                       : inQuotes(value) + " is no unsigned 64-bit number (decimal, or 0x and hex)";
        },
        "", "UNSIGNED64");
    return app
        .add_option_function<std::string>(
            name, [&target](const std::string& value) { target = *parseUnsigned64(value); },
            description)
        ->check(check)
        ->type_name("U64");
}

CLI::Option* addInt32(CLI::App& app, const std::string& name, int32_t& target,
                      const std::string& description, int32_t low, int32_t high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    const CLI::Validator check(
        [low, high, range](const std::string& value) {
            return parseInteger(value, low, high)
                       ? std::string()
                       : inQuotes(value) + " is no decimal integer from " + range;
        },
        "", "INTEGER");
    return app
        .add_option_function<std::string>(
            name,
            [&target, low, high](const std::string& value) {
                // low and high are int32_t themselves, so a number between them, both included,
                // survives the narrowing.
                target = static_cast<int32_t>(*parseInteger(value, low, high));
            },
            description)
        ->check(check)
        ->type_name("INT");
}

CLI::Option* addFiniteFloat(CLI::App& app, const std::string& name, float& target,
                            const std::string& description) {
    const CLI::Validator check(
        [](const std::string& value) {
            return parseFiniteFloat(value) ? std::string()
                                           : inQuotes(value) + " is no finite 32-bit float";
        },
        "", "FLOAT");
    return app
        .add_option_function<std::string>(
            name, [&target](const std::string& value) { target = *parseFiniteFloat(value); },
            description)
        ->check(check)
        ->type_name("FLOAT");
}

CLI::Option* addRepeatable(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                           const std::string& description) {
    // Each occurrence takes one value: "--name a b" stores a and leaves b to other arguments,
    // where a vector option would otherwise take both. "--name a --name b" stores both in order.
    return app.add_option(name, target, description)->allow_extra_args(false);
}

CLI::Option* addJsonFlag(CLI::App& app, bool& target) {
    return app.add_flag("--json", target, "Print the result as JSON on standard output");
}

// CLI11 keeps one such callback per app, so a second call for the same app replaces the first
// check.
void checkWhenParsed(CLI::App& app, std::function<void()> check) {
    app.parse_complete_callback([&app, check = std::move(check)] {
        for (const CLI::App* a = &app; a != nullptr; a = a->get_parent()) {
            // Arguments left unmatched here or in an app above skip the check, so that its error
            // does not hide the one CLI11 raises for them by default.
            if (!a->remaining().empty()) return;
        }
        check();
    });
}

}  // namespace zevcam::tool::cli
