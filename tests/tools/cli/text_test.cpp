#include "tools/cli/text.h"

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

TEST(ToolText, CaseOfAsciiLettersOnly) {
    EXPECT_EQ(lowerCase("NV21 Yuv-420 \xC3\x84"), "nv21 yuv-420 \xC3\x84");
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"NV21", "nv21", true}, {"Shorter", "sHORTER", true}, {"", "", true},
        {"nv21", "nv2", false}, {"nv21", "nv12", false},      {"\xC3\x84", "\xC3\xA4", false},
        {"@", "`", false},  // the bytes just before 'A' and 'a'
    };
    // \x84 and \xA4, like '@' and '`', differ by 0x20 just as 'A' and 'a' do, so ignoring that bit
    // would wrongly match them.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(equalAnyCase(c.a, c.b), c.equal);
    }
}

}  // namespace
}  // namespace zevcam::tool
