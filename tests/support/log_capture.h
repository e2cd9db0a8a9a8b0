// Captures Android log lines in-process through liblog's logger hook, for tests that assert the
// exact tag, priority and text of what the library logs.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

namespace zevcam::test {

struct LogLine {
    int priority;
    std::string tag;
    std::string message;

    bool operator==(const LogLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LogLine& line) {
    return os << "{" << line.priority << ", \"" << line.tag << "\", \"" << line.message << "\"}";
}

// Installs a capturing logger with the minimum priority lowered to VERBOSE for the lifetime of
// the object; restores liblog's default logger and priority on destruction.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line captured so far, in order.
    std::vector<LogLine> lines() const;
    // Only the lines under `tag`.
    std::vector<LogLine> lines(const std::string& tag) const;
    void clear();

private:
    static void logger(const __android_logger_data* data, const char* message);
    static LogCapture* sActive;
    mutable std::mutex mMutex;
    std::vector<LogLine> mLines;
    int mSavedPriority;
};

// Fixture form: a capture around every test of the fixture.
class LogCaptureTest : public ::testing::Test {
protected:
    std::vector<LogLine> logLines() const { return mCapture.lines(); }
    std::vector<LogLine> logLines(const std::string& tag) const { return mCapture.lines(tag); }
    void clearLog() { mCapture.clear(); }

private:
    LogCapture mCapture;
};

}  // namespace zevcam::test
