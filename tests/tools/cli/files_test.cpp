#include "tools/cli/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

namespace fs = std::filesystem;

// Starts each test with an empty folder, so that names() can be compared with the complete list of
// files expected, stray temporary files included.
class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the six X's in place, so it needs a writable string, which then holds
        // the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "zevcam-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
    }
    // remove_all() deletes symbolic links themselves and does not follow them, so looped and
    // dangling links are removed like any other entry.
    void TearDown() override { fs::remove_all(mDir); }

    std::string path(const std::string& name) const { return (mDir / name).string(); }
    void put(const std::string& name, const std::string& text) const {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A file that cannot be opened also gives an empty string; names() tells a missing file from
    // an empty one.
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in the folder: what a failed write must not add to.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(mDir)) {
            out.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted for comparison with a fixed
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path mDir;
};

// The limit is inclusive: six bytes pass at 6 and fail at 5. The size is reported even when the
// contents are withheld.
TEST_F(ToolFiles, ReadsWholeInputsUpToTheLimit) {
    put("six", "abcdef");
    const struct {
        size_t limit;
        InputFile::Status status;
        const char* data;
    } cases[] = {
        {6, InputFile::kRead, "abcdef"},
        {100, InputFile::kRead, "abcdef"},
        {5, InputFile::kTooLarge, ""},  // measured, not read
        {0, InputFile::kTooLarge, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const InputFile input = readInput(path("six"), c.limit);
        EXPECT_EQ(input.status, c.status);
        EXPECT_EQ(input.data, c.data);
        EXPECT_EQ(input.size, 6u);
    }
    EXPECT_EQ(readInput(path("six"), 5).error, path("six") + " holds 6 bytes, more than 5");
}

// Too large and unreadable both come back as nullopt here, and the sentence in `error` is what
// tells them apart; on success it stays empty.
TEST_F(ToolFiles, ReadsWholeInputsAsBytesOrASentence) {
    put("six", "abcdef");
    fs::create_directory(path("sub"));
    const struct {
        std::string path;
        size_t limit;
        std::optional<std::string> data;
        std::string error;
    } cases[] = {
        {path("six"), 6, "abcdef", ""},
        {path("six"), 5, std::nullopt, path("six") + " holds 6 bytes, more than 5"},
        {path("sub"), 6, std::nullopt, "cannot read " + path("sub") + ": Is a directory"},
        {"/dev/zero", 8, std::nullopt, "/dev/zero holds more than 8 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(readWholeInput(c.path, c.limit, error), c.data);
        EXPECT_EQ(error, c.error);
    }
}

// The size alone must decide: 2^40 bytes is far over the limit of 1000, and a reader that loaded
// the file before checking would run out of memory or time.
TEST_F(ToolFiles, RefusesAHugeFileByItsSize) {
    { std::ofstream(path("huge")); }
    fs::resize_file(path("huge"), uint64_t{1} << 40);  // sparse: 1 TiB that nobody could read
    const InputFile input = readInput(path("huge"), 1000);
    EXPECT_EQ(input.status, InputFile::kTooLarge);
    EXPECT_EQ(input.size, uint64_t{1} << 40);
    EXPECT_TRUE(input.data.empty());
}

TEST_F(ToolFiles, ReadsAStreamOneByteBeyondTheLimitAtMost) {
    // /dev/zero never ends and has no size to ask for, so the reader has to go one byte past the
    // limit to know it was exceeded: 4096 + 1 = 4097 bytes held, and the size stays unknown.
    const InputFile input = readInput("/dev/zero", 4096);
    EXPECT_EQ(input.status, InputFile::kTooLarge);
    EXPECT_EQ(input.size, std::nullopt);
    EXPECT_EQ(input.data.size(), 4097u);
    EXPECT_EQ(input.error, "/dev/zero holds more than 4096 bytes");
    // End of file at once is an empty input, not an error.
    EXPECT_EQ(readInput("/dev/null", 10).status, InputFile::kRead);
}

// On Linux a folder can be opened for reading and only the read itself fails, so checking open()
// alone would miss the first row.
TEST_F(ToolFiles, UnreadableInputsSayWhy) {
    fs::create_directory(path("sub"));
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {path("sub"), "cannot read " + path("sub") + ": Is a directory"},
        {path("missing"), "cannot read " + path("missing") + ": No such file or directory"},
        {"", "cannot read : No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const InputFile input = readInput(c.path, 100);
        EXPECT_EQ(input.status, InputFile::kUnreadable);
        EXPECT_EQ(input.error, c.error);
    }
}

// Only the last dot of the last path component counts: "a.b.png" gives "png", and the dot in
// "a.d/b" belongs to a folder. A leading dot marks a hidden file, not an extension, and a trailing
// one leaves nothing.
TEST(ToolFileNames, LowerCaseExtension) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"a.pgm", "pgm"}, {"a.PGM", "pgm"}, {"dir/a.Yuv", "yuv"}, {"a.b.png", "png"}, {"a", ""},
        {"a.d/b", ""},    {".profile", ""}, {"dir/.profile", ""}, {"a.", ""},         {"-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lowerCaseExtension(c.path), c.extension);
    }
    // "-" stands for a standard stream, and the flag says which: true for output, false for input.
    // Other names pass through unchanged.
    EXPECT_EQ(displayName("-", true), "standard output");
    EXPECT_EQ(displayName("-", false), "standard input");
    EXPECT_EQ(displayName("x", true), "x");
}

TEST_F(ToolFiles, WritesANewFileWithTheUmasksMode) {
    // A new file gets 0666 without the umask's bits: 0666 & ~027 = 0640. A temporary file made by
    // mkstemp() has 0600, so its mode would have to be widened to pass.
    const mode_t saved = umask(027);
    std::string error;
    EXPECT_TRUE(writeOutput(path("new"), "data", error)) << error;
    umask(saved);
    EXPECT_EQ(contents("new"), "data");
    EXPECT_EQ(fs::status(path("new")).permissions(), fs::perms(0640));
    EXPECT_EQ(names(), std::vector<std::string>{"new"});
}

TEST_F(ToolFiles, ReplacesAFileKeepingItsMode) {
    put("old", "previous contents");
    // 0604 is a mode that a new file under the common umask 022 would not get (that gives 0644),
    // so finding it afterwards shows it was carried over from the old file.
    fs::permissions(path("old"), fs::perms(0604));
    std::string error;
    EXPECT_TRUE(writeOutput(path("old"), "new", error)) << error;
    EXPECT_EQ(contents("old"), "new");
    EXPECT_EQ(fs::status(path("old")).permissions(), fs::perms(0604));
    EXPECT_EQ(names(), std::vector<std::string>{"old"});
}

TEST_F(ToolFiles, AFailedWriteLeavesTheTargetAsItWas) {
    put("old", "previous contents");
    // A file-size limit makes writes fail half way; ignored, SIGXFSZ lets write() report it.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. Of the 5000 bytes written below, 1000 fit.
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error;
    const bool written = writeOutput(path("old"), std::string(5000, 'x'), error);
    // Restored before the checks, because the limit would also apply to the test's own output when
    // that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + path("old") + ": File too large");
    EXPECT_EQ(contents("old"), "previous contents");
    EXPECT_EQ(names(), std::vector<std::string>{"old"});  // no temporary file left
}

TEST_F(ToolFiles, AnOutputNotCommittedLeavesNothing) {
    put("old", "previous contents");
    {
        // Neither target is committed: opening `other` drops the unfinished `old`, and the end of
        // the block destroys `out` while `other` is still pending. Both unfinished files must
        // disappear.
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(path("old"), error));
        out.write("half");
        ASSERT_TRUE(out.open(path("other"), error));  // reopening discards the first
        out.write("half");
    }
    EXPECT_EQ(contents("old"), "previous contents");
    EXPECT_EQ(names(), std::vector<std::string>{"old"});
}

TEST_F(ToolFiles, FollowsSymbolicLinksAndKeepsThem) {
    fs::create_directory(path("real"));
    put("real/target", "old");
    // A relative link target is resolved from the folder that holds the link, not from the working
    // directory.
    fs::create_symlink("real/target", path("link"));
    fs::create_symlink("link", path("link2"));
    fs::create_symlink("real/absent", path("dangling"));
    std::string error;
    EXPECT_TRUE(writeOutput(path("link2"), "through two links", error)) << error;
    EXPECT_TRUE(writeOutput(path("dangling"), "created", error)) << error;
    // Renaming a finished file over the link's own name would turn the link into a regular file,
    // so the chain has to be followed to its end first, even when the end does not exist yet.
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_TRUE(fs::is_symlink(path("link2")));
    EXPECT_TRUE(fs::is_symlink(path("dangling")));
    EXPECT_EQ(contents("real/target"), "through two links");
    EXPECT_EQ(contents("real/absent"), "created");
}

TEST_F(ToolFiles, RefusesTargetsThatCannotBeWritten) {
    fs::create_directory(path("sub"));
    // A link may name something that does not exist yet; the second one closes the loop, and
    // following either then fails with ELOOP.
    fs::create_symlink("loop2", path("loop1"));
    fs::create_symlink("loop1", path("loop2"));
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {path("sub"), "cannot write " + path("sub") + ": Is a directory"},
        {path("none/out"), "cannot write " + path("none/out") + ": No such file or directory"},
        {path("loop1"), "cannot write " + path("loop1") + ": Too many levels of symbolic links"},
        {"", "cannot write : No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(writeOutput(c.path, "x", error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ToolFiles, WritesDevicesAndPipesInPlace) {
    std::string error;
    EXPECT_TRUE(writeOutput("/dev/null", "x", error)) << error;
    // /dev/full fails each write with ENOSPC, so the error can only appear if the device itself is
    // written, not a file put in its place.
    EXPECT_FALSE(writeOutput("/dev/full", "x", error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");

    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // The reading end is opened first because opening a pipe for writing normally waits for a
    // reader. O_NONBLOCK keeps this open from waiting for a writer in turn; in a single thread
    // either wait would hang the test.
    const int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writeOutput(path("pipe"), "through", error)) << error;
    char got[16] = {};
    // The seven bytes stay in the pipe after the writer has closed it, as long as this end is
    // open. The zeroed buffer supplies the terminator for the comparison below.
    EXPECT_EQ(read(reader, got, sizeof(got)), 7);
    close(reader);
    EXPECT_STREQ(got, "through");
    EXPECT_TRUE(fs::is_fifo(path("pipe")));
}

// appendFrom hands an output a range of a file's bytes, in order with its writes: spliced into a
// pipe, copied into anything else. A range past the file's end gives what there is; a file that
// cannot be read gives its errno and nothing; a write failure is reported by commit.
TEST_F(ToolFiles, AppendsARangeOfAFileInOrderWithWrites) {
    std::string source;
    for (int i = 0; i < 5000; ++i) source += static_cast<char>('a' + i % 26);
    put("source", source);
    const int file = open(path("source").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const int folder = open(mDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "into a pipe" : "into a file");
        const int reader = pipe ? open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        std::string error;
        OutputFile out;
        ASSERT_TRUE(out.open(path(pipe ? "pipe" : "out"), error)) << error;
        EXPECT_EQ(out.isPipe(), pipe);
        int readError = -1;
        out.write("<");
        EXPECT_EQ(out.appendFrom(file, 10, 3000, readError), 3000u);
        EXPECT_EQ(readError, 0);
        out.write("|");
        EXPECT_EQ(out.appendFrom(file, 4990, 100, readError), 10u);
        EXPECT_EQ(readError, 0);
        EXPECT_EQ(out.appendFrom(folder, 0, 100, readError), 0u);
        EXPECT_EQ(readError, EISDIR);
        EXPECT_TRUE(out.commit(error)) << error;
        std::string got;
        if (pipe) {
            char chunk[4096];
            ssize_t n = 0;
            while ((n = read(reader, chunk, sizeof(chunk))) > 0) got.append(chunk, size_t(n));
            close(reader);
        } else {
            got = contents("out");
        }
        std::string want = "<";  // appended piece by piece: GCC 12 -O3 warns falsely on "<" + ...
        want += source.substr(10, 3000);
        want += '|';
        want += source.substr(4990);
        EXPECT_EQ(got, want);
    }
    std::string error;
    OutputFile full;
    ASSERT_TRUE(full.open("/dev/full", error)) << error;
    int readError = -1;
    EXPECT_EQ(full.appendFrom(file, 0, 100, readError), 100u);
    EXPECT_EQ(readError, 0);
    EXPECT_FALSE(full.commit(error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    close(folder);
    close(file);
}

TEST_F(ToolFiles, WidensAPipeAndNothingElse) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
    widenPipe(ends[1]);
    EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), kWidePipeBytes);
    close(ends[0]);
    close(ends[1]);
    put("file", "x");
    const int file = open(path("file").c_str(), O_RDONLY | O_CLOEXEC);
    widenPipe(file);  // no pipe: nothing happens, nothing fails
    close(file);
    EXPECT_EQ(contents("file"), "x");
}

}  // namespace
}  // namespace zevcam::tool
