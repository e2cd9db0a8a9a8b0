#include "tools/cli/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <android/log.h>

namespace zevcam::tool {

const char kExitStatusHelp[] =
    "Exit status:\n"
    "  0  success, or yes\n"
    "  1  no, or findings (not decimal, no provider found, ...)\n"
    "  2  usage error: the command line is wrong, nothing was done\n"
    "  3  failure: an input could not be read or an output not written";

namespace {

Verbosity gVerbosity = Verbosity::kNormal;

char priorityLetter(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
}

void logToStderr(const __android_logger_data* data, const char* message) {
    // Tag and message may be null, which %s must not be given.
    std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(data->priority),
                 data->tag != nullptr ? data->tag : "", message != nullptr ? message : "");
}

void printLine(std::string_view prefix, std::string_view text) {
    // A string_view need not end in a null character, so the lengths are passed along.
    std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(prefix.size()), prefix.data(),
                 static_cast<int>(text.size()), text.data());
}

}  // namespace

void setVerbosity(Verbosity verbosity) {
    gVerbosity = verbosity;
    // Normal shows library warnings and errors, quiet only errors and worse, verbose everything.
    // The logger set below sends them to standard error in place of the system log.
    int lowest = ANDROID_LOG_WARN;
    if (verbosity == Verbosity::kQuiet) lowest = ANDROID_LOG_ERROR;
    if (verbosity == Verbosity::kVerbose) lowest = ANDROID_LOG_VERBOSE;
    __android_log_set_logger(&logToStderr);
    __android_log_set_minimum_priority(lowest);
}

Verbosity verbosity() {
    return gVerbosity;
}

void printError(std::string_view text) {
    // Errors ignore the verbosity, so even a quiet run says why it failed.
    printLine("zevcam: ", text);
}

void printWarning(std::string_view text) {
    if (gVerbosity != Verbosity::kQuiet) printLine("zevcam: warning: ", text);
}

void printStatus(std::string_view text) {
    if (gVerbosity != Verbosity::kQuiet) printLine("", text);
}

void printJson(const Json& value, std::FILE* out) {
    // Text that is not valid UTF-8, a file name for instance, gets replacement characters; the
    // library's default would throw.
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
}

TextTable::TextTable(std::vector<std::string> headings, std::vector<Align> aligns)
    : mHeadings(std::move(headings)), mAligns(std::move(aligns)) {
    // Columns without a given alignment are left-aligned and surplus alignments are dropped, so
    // print can index by column.
    mAligns.resize(mHeadings.size(), kLeft);
}

void TextTable::add(std::vector<std::string> row) {
    // Short rows are filled with empty cells and extra cells are cut, which keeps each index in
    // print within the widths.
    row.resize(mHeadings.size());
    mRows.push_back(std::move(row));
}

void TextTable::print(std::FILE* out) const {
    std::vector<size_t> widths(mHeadings.size(), 0);
    const auto measure = [&widths](const std::vector<std::string>& row) {
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    };
    measure(mHeadings);
    for (const auto& row : mRows) measure(row);
    const auto printRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // In a column 5 wide, "abc" gets 2 blanks, before it when right-aligned and after it
            // when left-aligned.
            const size_t pad = widths[i] - row[i].size();
            const bool last = i + 1 == row.size();
            if (i > 0) line += "  ";
            if (mAligns[i] == kRight) line.append(pad, ' ');
            line += row[i];
            if (mAligns[i] == kLeft && !last) line.append(pad, ' ');
        }
        // Empty cells at the end leave blanks behind. If the line is all blanks, npos + 1 wraps to
        // 0 and the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", line.c_str());
    };
    printRow(mHeadings);
    for (const auto& row : mRows) printRow(row);
}

int finishOutput(int status, std::FILE* out, std::string_view name) {
    // Cleared so that a value left by some earlier call is not reported as the cause.
    errno = 0;
    const bool flushed = std::fflush(out) == 0;
    const int flushErrno = errno;
    // ferror also catches a write that failed long before this flush.
    const bool clean = flushed && std::ferror(out) == 0;
    errno = 0;
    const bool closed = std::fclose(out) == 0;
    const int closeErrno = errno;
    // A command that failed has said why; what it could not print is part of that failure.
    if ((clean && closed) || status == kExitFailure) return status;
    // After a successful flush, only the close can supply a cause. An earlier write error may
    // leave it at zero, and the message then names no reason.
    const int cause = !flushed ? flushErrno : closeErrno;
    std::string message = "cannot write " + std::string(name);
    if (cause != 0) message += std::string(": ") + std::strerror(cause);
    printError(message);
    return kExitFailure;
}

}  // namespace zevcam::tool
