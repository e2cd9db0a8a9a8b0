#include "tools/cli/cli.h"

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

// Parses `args` with one option bound by the helper under test; the error text, or "" when
// the value was taken.
template <typename Bind>
std::string parse(std::vector<std::string> args, Bind bind) {
    CLI::App app("test");
    bind(app);
    // CLI11 takes argv[0] as the program's name and does not parse it, so a dummy goes first;
    // without it the first real argument would be lost.
    args.insert(args.begin(), "test");
    // These pointers refer into `args`, which must not change until the parse is over.
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    return "";
}

TEST(ToolCli, Unsigned64UsesTheStrictParser) {
    const struct {
        const char* text;
        uint64_t value;
        const char* error;
    } cases[] = {
        {"010", 10, ""},  // CLI11's own conversion reads octal 8
        {"0x40", 64, ""},
        {"18446744073709551615", UINT64_MAX, ""},
        {"18446744073709551616", 0,
         "ID: '18446744073709551616' is no unsigned 64-bit number (decimal, or 0x and hex)"},
        {"-1", 0, "ID: '-1' is no unsigned 64-bit number (decimal, or 0x and hex)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t id = 0;
        // After "--" everything is positional, so "-1" reaches ID and its parser instead of being
        // looked up as an option.
        EXPECT_EQ(parse({"--", c.text},
                        [&](CLI::App& app) { cli::addUnsigned64(app, "ID", id, "the id"); }),
                  c.error);
        // Refused rows expect the starting 0: a "-1" wrapped to UINT64_MAX would show here.
        EXPECT_EQ(id, c.value);
    }
}

// Both bounds belong to the range, so 21 is the first value too high. Unlike ID above, hex is
// refused. "-5" needs no "--" before it, because --n is still waiting for its value.
TEST(ToolCli, Int32WithinARange) {
    const struct {
        const char* text;
        int32_t value;
        const char* error;
    } cases[] = {
        {"010", 10, ""},
        {"-5", -5, ""},
        {"21", 0, "--n: '21' is no decimal integer from -20 to 20"},
        {"0x1", 0, "--n: '0x1' is no decimal integer from -20 to 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t n = 0;
        EXPECT_EQ(parse({"--n", c.text},
                        [&](CLI::App& app) { cli::addInt32(app, "--n", n, "n", -20, 20); }),
                  c.error);
        EXPECT_EQ(n, c.value);
    }
}

TEST(ToolCli, FiniteFloat) {
    float f = 0.0f;
    EXPECT_EQ(
        parse({"--f", "1.5"}, [&](CLI::App& app) { cli::addFiniteFloat(app, "--f", f, "f"); }), "");
    EXPECT_EQ(f, 1.5f);
    // 1e39 lies above the largest float, about 3.4e38, and must be refused rather than stored as
    // infinity.
    EXPECT_EQ(
        parse({"--f", "1e39"}, [&](CLI::App& app) { cli::addFiniteFloat(app, "--f", f, "f"); }),
        "--f: '1e39' is no finite 32-bit float");
}

TEST(ToolCli, ChoicesAndEmptyValues) {
    std::string value;
    const auto bind = [&](CLI::App& app) {
        app.add_option("--family", value)->check(cli::oneOf({"Fb", "Hdr"}));
    };
    EXPECT_EQ(parse({"--family", "Hdr"}, bind), "");
    EXPECT_EQ(parse({"--family", "hdr"}, bind),
              "--family: 'hdr' is not one of Fb, Hdr (case-sensitive)");
    // An empty argument still counts as a value, so the check sees it and words the error itself.
    EXPECT_EQ(parse({"--family", ""}, bind), "--family: '' is not one of Fb, Hdr (case-sensitive)");
    EXPECT_EQ(parse({"--path", ""},
                    [&](CLI::App& app) { app.add_option("--path", value)->check(cli::nonEmpty()); }),
              "--path: must not be empty");
}

TEST(ToolCli, ChoicesInAnyCaseTakeTheTablesSpelling) {
    const struct {
        const char* text;
        const char* error;
        const char* value;  // what the command sees
    } cases[] = {
        {"NV12", "", "NV12"},
        {"nv12", "", "NV12"},
        {"Nv21", "", "NV21"},
        {"nv1", "--format: 'nv1' is not one of NV12, NV21 (in any case)", ""},
        {"", "--format: '' is not one of NV12, NV21 (in any case)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string value;
        EXPECT_EQ(parse({"--format", c.text},
                        [&](CLI::App& app) {
                            // transform() rewrites the text before it is stored, where check()
                            // could only accept or refuse it: "nv12" arrives as "NV12".
                            app.add_option("--format", value)
                                ->transform(cli::oneOfAnyCase({"NV12", "NV21"}));
                        }),
                  c.error);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ToolCli, RepeatableTakesOneValueEachTime) {
    std::vector<std::string> loads;
    std::string rest;
    EXPECT_EQ(parse({"--load", "a", "b", "--load", "c"},
                    [&](CLI::App& app) {
                        // By default a CLI11 vector option goes on taking values, which would put
                        // "b" into `loads`. Bound this way it takes one each time, and "b" is left
                        // for REST.
                        cli::addRepeatable(app, "--load", loads, "libraries");
                        app.add_option("REST", rest);
                    }),
              "");
    EXPECT_EQ(loads, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(rest, "b");
}

}  // namespace
}  // namespace zevcam::tool
