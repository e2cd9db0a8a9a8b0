/*
 * Reads whole inputs into memory under a byte limit and writes outputs through OutputFile,
 * reporting failures as error sentences rather than exceptions. Both public read functions open a
 * descriptor and hand it to readOpened, which does the size checks and the reading. An OutputFile
 * goes through open, any number of write, flush or appendFrom calls, and then commit. What it does
 * with the bytes depends on the mode chosen by open. The first write failure is kept in
 * mWriteErrno, which turns later writes into no-ops and makes commit fail, so callers need to
 * check only open and commit.
 */
#include "tools/cli/files.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/cli/text.h"

namespace zevcam::tool {

namespace {

// As the kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinks = 40;

std::string reason(int error) {
    return std::strerror(error);
}

// Gives "a" for "a/b", "/" for "/x" and "." for a bare "x", so the result can always be followed
// by a slash and a name. Used both to resolve relative links and to place the temporary file.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows symbolic links from `path` until a name that is no link (or does not exist).
bool resolveLinks(std::string path, std::string& resolved, int& error) {
    // The bound allows 40 links to be followed: the look at hops == 40 must find a name that is no
    // link, or the result is ELOOP. A cycle therefore ends here too.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        // Any lstat failure ends the walk as success, not only a missing file. OutputFile::open
        // repeats the lstat on the resolved name and sorts out ENOENT from real errors.
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            resolved = path;
            return true;
        }
        // The link's length comes from st_size, with 255 assumed where the file system reports 0.
        // The two spare bytes let a cut-off result be noticed: readlink truncates silently, so
        // only a length below the buffer's size proves that the whole target was read.
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        if (static_cast<size_t>(length) >= target.size()) {  // changed while we looked
            error = ENAMETOOLONG;
            return false;
        }
        const std::string next(target.data(), static_cast<size_t>(length));
        if (next[0] == '/') {
            path = next;
        } else {
            // A relative target counts from the folder holding the link, not from the working
            // directory: "a/link" pointing to "../c" becomes "a/../c".
            path = folderOf(path).append("/").append(next);
        }
    }
    error = ELOOP;
    return false;
}

mode_t currentUmask() {
    // umask can only be read by setting it, so it is put back at once. The mask belongs to the
    // whole process, not to this thread.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Writes to standard output of at least this many bytes go past stdio's buffer in one piece.
constexpr size_t kDirectWriteBytes = 4096;

// What appendFrom asks the kernel to move at once (sendfile moves at most about 2 GiB a call).
constexpr size_t kInKernelChunkBytes = size_t{1} << 30;

// What appendFrom copies at a time when the kernel does not move the bytes.
constexpr size_t kCopyChunkBytes = size_t{1} << 20;

bool writeAll(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        // write may take fewer bytes than asked, on a pipe for instance, so the loop moves on by
        // what was taken. An interrupted call is simply repeated, and `error` is touched only on
        // failure.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

void widenPipe(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    // The result of F_SETPIPE_SZ is ignored on purpose: a refusal leaves a smaller pipe that still
    // works.
    if (capacity >= 0 && capacity < kWidePipeBytes) fcntl(fd, F_SETPIPE_SZ, kWidePipeBytes);
}

std::string displayName(const std::string& path, bool output) {
    if (path == "-") return output ? "standard output" : "standard input";
    return path;
}

std::string lowerCaseExtension(const std::string& path) {
    // The folder part is cut off first, so that a dot in a folder's name is not taken for the
    // extension's. Only the last dot counts: "x.tar.gz" gives "gz".
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return lowerCase(name.substr(dot + 1));
}

namespace {

// What kind of file `mode` is, for "not a regular file" messages.
const char* fileKindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

// Reads the open `fd` (closed here unless it is standard input) as readInput does.
InputFile readOpened(int fd, const std::string& name, size_t limit) {
    InputFile result;
    struct stat info {};
    // A folder can be opened read-only without error, so it has to be refused here. When fstat
    // itself fails, st_mode is still 0 from the initializer, the S_ISDIR test is false, and errno
    // supplies the reason.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        result.error = "cannot read " + name + ": " + reason(S_ISDIR(info.st_mode) ? EISDIR : errno);
        if (fd != STDIN_FILENO) ::close(fd);
        return result;
    }
    if (S_ISREG(info.st_mode)) {
        result.size = static_cast<uint64_t>(info.st_size);
        if (*result.size > limit) {
            result.status = InputFile::kTooLarge;
            result.error = name + " holds " + std::to_string(*result.size) + " bytes, more than " +
                           std::to_string(limit);
            if (fd != STDIN_FILENO) ::close(fd);
            return result;
        }
        result.data.reserve(static_cast<size_t>(*result.size));
    }
    // Up to limit + 1 bytes, which tells a too-large pipe or device from one that fits.
    char chunk[65536];
    int error = 0;
    // Running until the data exceeds the limit also catches a regular file that grew after it was
    // measured. With a limit of 10 and 10 bytes read, one more byte is asked for: getting it means
    // too large, getting none means it fits exactly.
    while (result.data.size() <= limit) {
        const size_t want = std::min(sizeof(chunk), limit + 1 - result.data.size());
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) break;
        result.data.append(chunk, static_cast<size_t>(got));
    }
    if (fd != STDIN_FILENO) ::close(fd);
    if (error != 0) {
        // A read error part way drops what was read, so an unreadable input never carries partial
        // data.
        result.data.clear();
        result.error = "cannot read " + name + ": " + reason(error);
        return result;
    }
    if (result.data.size() > limit) {
        result.status = InputFile::kTooLarge;
        result.error = name + " holds more than " + std::to_string(limit) + " bytes";
        return result;
    }
    result.status = InputFile::kRead;
    return result;
}

}  // namespace

InputFile readInput(const std::string& path, size_t limit) {
    const std::string name = displayName(path, false);
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        InputFile result;
        result.error = "cannot read " + name + ": " + reason(errno);
        return result;
    }
    return readOpened(fd, name, limit);
}

InputFile readRegularFile(const std::string& path, size_t limit) {
    const std::string name = displayName(path, false);
    InputFile result;
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd =
        path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = "cannot read " + name + ": " + reason(errno);
        return result;
    }
    struct stat info {};
    // The check is made on the open descriptor rather than on the path, so the file examined is
    // the very one that is read.
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Reads block again once the file is known to be one.
    if (regular &&
        (fd == STDIN_FILENO || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)) {
        return readOpened(fd, name, limit);
    }
    const int cause = errno;
    // st_mode is 0 only when fstat failed, so that case and a failed fcntl report the saved errno.
    // Otherwise the kind of file is the explanation.
    result.error = "cannot read " + name + ": " +
                   (regular || info.st_mode == 0
                        ? reason(cause)
                        : std::string(fileKindName(info.st_mode)) + ", not a regular file");
    if (fd != STDIN_FILENO) ::close(fd);
    return result;
}

std::optional<std::string> readWholeInput(const std::string& path, size_t limit,
                                          std::string& error) {
    InputFile input = readInput(path, limit);
    if (input.status != InputFile::kRead) {
        error = std::move(input.error);
        return std::nullopt;
    }
    return std::move(input.data);
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    // Standard output is never closed here, and bytes already handed to it cannot be taken back.
    // In kNone there is nothing to do, which makes this harmless after a commit and when called
    // twice.
    if (mMode == Mode::kInPlace || mMode == Mode::kReplace) ::close(mFd);
    if (mMode == Mode::kReplace) ::unlink(mTemporary.c_str());
    mMode = Mode::kNone;
    mFd = -1;
}

bool OutputFile::open(const std::string& path, std::string& error) {
    // Reopening drops an uncommitted earlier output before any state is reset, since discard still
    // needs the old mode, descriptor and temporary name.
    discard();
    mName = displayName(path, true);
    mWriteErrno = 0;
    mPipe = false;
    mInKernel = true;
    if (path == "-") {
        mMode = Mode::kStandardOutput;
        struct stat info {};
        mPipe = fstat(STDOUT_FILENO, &info) == 0 && S_ISFIFO(info.st_mode);
        return true;
    }
    int cause = 0;
    if (path.empty()) {
        cause = ENOENT;
    } else if (!resolveLinks(path, mTarget, cause)) {
        // cause set
    } else {
        struct stat info {};
        const bool exists = lstat(mTarget.c_str(), &info) == 0;
        if (!exists && errno != ENOENT) {
            cause = errno;
        } else if (exists && S_ISDIR(info.st_mode)) {
            cause = EISDIR;
        } else if (exists && !S_ISREG(info.st_mode)) {
            // Neither O_CREAT nor O_TRUNC is given, as the file already exists and is written in
            // place. O_NOCTTY keeps a terminal from becoming the process's controlling one.
            // Opening a FIFO this way waits for a reader.
            mFd = ::open(mTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (mFd < 0) {
                cause = errno;
            } else {
                mMode = Mode::kInPlace;
                mPipe = S_ISFIFO(info.st_mode);
                return true;
            }
        } else {
            // mkostemp creates its file readable by the owner only, so the final permission bits
            // are worked out here and set by fchmod below. A new file gets what a plain creation
            // would give: with a umask of 022, 0644.
            const mode_t mode = exists ? (info.st_mode & 07777) : (0666 & ~currentUmask());
            // The temporary file shares the target's folder because rename cannot cross file
            // systems. mkostemp replaces the X's in `pattern`, which then holds the real name.
            std::string pattern = folderOf(mTarget) + "/.zevcam-XXXXXX";
            mFd = mkostemp(pattern.data(), O_CLOEXEC);
            if (mFd < 0) {
                cause = errno;
            } else {
                mTemporary = pattern;
                mMode = Mode::kReplace;
                // A failure here does not fail open. It is remembered like a write failure, so
                // commit reports it and the target stays as it was.
                if (fchmod(mFd, mode) != 0) mWriteErrno = errno;
                return true;
            }
        }
    }
    error = "cannot write " + mName + ": " + reason(cause);
    return false;
}

void OutputFile::write(const void* data, size_t size) {
    if (mMode == Mode::kNone || mWriteErrno != 0 || size == 0) return;
    // Small pieces are gathered in stdio's buffer. Larger ones go straight to the descriptor,
    // which keeps order only because flush empties that buffer first.
    if (mMode == Mode::kStandardOutput && size < kDirectWriteBytes) {
        if (std::fwrite(data, 1, size, stdout) != size) mWriteErrno = errno != 0 ? errno : EIO;
        return;
    }
    if (mMode == Mode::kStandardOutput) {
        // What stdio holds goes first; the rest in one piece rather than cut at its buffer's end.
        flush();
        if (mWriteErrno != 0) return;
        writeAll(STDOUT_FILENO, static_cast<const char*>(data), size, mWriteErrno);
        return;
    }
    writeAll(mFd, static_cast<const char*>(data), size, mWriteErrno);
}

void OutputFile::flush() {
    if (mMode == Mode::kStandardOutput && mWriteErrno == 0 && std::fflush(stdout) != 0) {
        mWriteErrno = errno;
    }
}

void OutputFile::widenPipe() {
    if (mMode == Mode::kStandardOutput) zevcam::tool::widenPipe(STDOUT_FILENO);
    if (mMode == Mode::kInPlace) zevcam::tool::widenPipe(mFd);
}

// Tries the kernel's own transfer first and falls back to pread and write, continuing from the
// bytes already moved. Both ways pass explicit offsets, so the file position of `fd` is neither
// used nor changed.
size_t OutputFile::appendFrom(int fd, uint64_t offset, size_t size, int& readError) {
    readError = 0;
    // Claiming everything was taken keeps a caller from mistaking a write failure for a short
    // input; commit reports the real cause.
    if (mMode == Mode::kNone || mWriteErrno != 0 || size == 0) return size;
    int out = mFd;
    if (mMode == Mode::kStandardOutput) {
        // What stdio holds goes first.
        flush();
        if (mWriteErrno != 0) return size;
        out = STDOUT_FILENO;
    }
    size_t done = 0;
    while (mInKernel && done < size) {
        // Into a pipe the file's pages themselves; into a file or a device copied by the kernel.
        const size_t want = std::min(size - done, kInKernelChunkBytes);
        ssize_t moved = 0;
        if (mPipe) {
            auto from = static_cast<loff_t>(offset + done);
            moved = ::splice(fd, &from, out, nullptr, want, SPLICE_F_MORE);
        } else {
            auto from = static_cast<off_t>(offset + done);
            moved = ::sendfile(out, fd, &from, want);
        }
        if (moved > 0) {
            done += static_cast<size_t>(moved);
        } else if (moved == 0) {
            return done;  // the file ends here
        } else if (errno == EPIPE) {
            mWriteErrno = EPIPE;
            return size;
        } else if (errno != EINTR) {
            // Not moved by the kernel here (or a failure of either end): copying tells which.
            mInKernel = false;
        }
    }
    std::vector<char> chunk(std::min<size_t>(size - done, kCopyChunkBytes));
    while (done < size && mWriteErrno == 0) {
        const ssize_t got = ::pread(fd, chunk.data(), std::min(chunk.size(), size - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            readError = got < 0 ? errno : 0;
            return done;
        }
        write(chunk.data(), static_cast<size_t>(got));
        done += static_cast<size_t>(got);
    }
    return size;
}

bool OutputFile::commit(std::string& error) {
    if (mMode == Mode::kNone) {
        error = "cannot write " + mName + ": not open";
        return false;
    }
    if (mMode == Mode::kStandardOutput) {
        // Buffered bytes may fail only now, so success is not known before this flush.
        if (mWriteErrno == 0 && std::fflush(stdout) != 0) mWriteErrno = errno;
        mMode = Mode::kNone;
    } else {
        const int fd = mFd;
        mFd = -1;
        // close can report a write error that no earlier call showed, so it must come before the
        // rename: only then is the temporary file known to be fit to replace the target.
        if (::close(fd) != 0 && mWriteErrno == 0) mWriteErrno = errno;
        if (mMode == Mode::kReplace) {
            if (mWriteErrno == 0 && std::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
                mWriteErrno = errno;
            }
            if (mWriteErrno != 0) ::unlink(mTemporary.c_str());
        }
        // Whatever the outcome, the output is finished. A second commit reports "not open", and
        // the destructor finds nothing to discard.
        mMode = Mode::kNone;
    }
    if (mWriteErrno == 0) return true;
    error = "cannot write " + mName + ": " + reason(mWriteErrno);
    return false;
}

bool writeOutput(const std::string& path, std::string_view data, std::string& error) {
    OutputFile out;
    // After a failed open there is nothing to commit. A write failure needs no check here, because
    // commit returns it.
    if (!out.open(path, error)) return false;
    out.write(data);
    return out.commit(error);
}

}  // namespace zevcam::tool
