// Reading inputs and writing outputs so that no input is read unbounded and no failure leaves a
// half-written file behind. "-" names standard input or standard output. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zevcam::tool {

// What reading an input gave.
struct InputFile {
    enum Status {
        kRead,        // `data` holds the whole input
        kTooLarge,    // the input holds more than the limit: nothing (regular file) or the
                      // first limit + 1 bytes were read
        kUnreadable,  // missing, a directory, no permission, a read error
    };
    Status status = kUnreadable;
    std::string data;
    // The size of a regular file, known before reading.
    std::optional<uint64_t> size;
    // For kTooLarge and kUnreadable: a sentence naming the input ("cannot read x: Is a
    // directory", "x holds 1073741824 bytes, more than 16777216").
    std::string error;
};

// Reads `path` when it holds at most `limit` bytes. A regular file is measured before anything is
// read; other inputs (pipes, devices such as /dev/zero) are read up to `limit` + 1 bytes.
InputFile readInput(const std::string& path, size_t limit);

// As readInput, for an input that must be a regular file (a marks file, a picture it names): a
// FIFO, a device, a socket or a folder is refused as not one, kUnreadable, before anything is
// read from it (opening it does not wait for a writer).
InputFile readRegularFile(const std::string& path, size_t limit);

// The bytes of readInput(path, limit), for a caller that needs nothing else; std::nullopt, with
// `error` set to readInput's sentence, when they cannot be read or are more than `limit`.
std::optional<std::string> readWholeInput(const std::string& path, size_t limit, std::string& error);

// The capacity widenPipe gives a pipe: the most an unprivileged process may ask for by default.
inline constexpr int kWidePipeBytes = 1 << 20;

// Raises the capacity of the pipe `fd` to kWidePipeBytes when it holds less, so that a stream
// crosses it in large pieces with few switches between its writer and its reader. Nothing when
// `fd` is no pipe or the system refuses (the pipe memory of a user is capped).
void widenPipe(int fd);

// "standard input"/"standard output" for "-", else the path itself.
std::string displayName(const std::string& path, bool output);

// The extension of the last component of `path`, in lower case and without the dot: "pgm" for
// "a/b.PGM", "" for "a.d/b" and ".profile".
std::string lowerCaseExtension(const std::string& path);

// One output. For a regular file or a path that does not exist yet, everything is written to a
// temporary file in the target's folder, which replaces the target (with the target's permission
// bits) only once every write and the close succeeded; a failure removes it and leaves the target
// as it was. A symbolic link is followed to its target, which is replaced; the link stays. Any
// other file (/dev/null, a pipe, a terminal) is written in place. "-" is standard output.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Discards an output that was opened but not committed.
    ~OutputFile();

    // Opens `path` for writing; false, with `error` set, when it cannot be.
    bool open(const std::string& path, std::string& error);
    // Appends bytes. A failure is remembered and reported by commit; later writes do nothing.
    void write(const void* data, size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Hands what was written so far on: standard output is buffered, and a reader at the other
    // end of a pipe sees a stream's frame only once it is flushed. Files are written unbuffered.
    void flush();
    // Whether the output is a pipe: standard output or a named one.
    bool isPipe() const { return mPipe; }
    // widenPipe for a pipe output.
    void widenPipe();
    // Appends `size` bytes of the regular file open as `fd`, from byte `offset`, without passing
    // them through this process: into a pipe they are spliced (the pipe is handed the file's
    // cached pages, so a reader sees the file as it is when it reads), into anything else copied
    // by the kernel (sendfile), or read and written where the kernel does neither. Returns how
    // many were taken: fewer when the file ends sooner or cannot be read (`readError` then errno,
    // or 0 for the end). A write failure is remembered as write's, and counts as all taken.
    size_t appendFrom(int fd, uint64_t offset, size_t size, int& readError);
    // Completes the output. False, with `error` set, when a write, the close or the rename
    // failed; the output is then discarded.
    bool commit(std::string& error);

private:
    enum class Mode { kNone, kStandardOutput, kInPlace, kReplace };
    void discard();

    Mode mMode = Mode::kNone;
    int mFd = -1;
    std::string mTarget;     // the file finally written, symbolic links resolved
    std::string mTemporary;  // kReplace: the file being written
    std::string mName;       // the path as given, for messages
    int mWriteErrno = 0;
    bool mPipe = false;
    bool mInKernel = true;  // until splice or sendfile fails here: then appendFrom copies
};

// Writes `data` to `path` as OutputFile does.
bool writeOutput(const std::string& path, std::string_view data, std::string& error);

}  // namespace zevcam::tool
