/*
 * Routes liblog's output into the line list of the one live LogCapture. The hook is a plain
 * function with no context argument, so it finds the object through the static sActive. The
 * instance's mutex orders logging threads against readers, which receive copies.
 */
#include "log_capture.h"

#include <cassert>

namespace zevcam::test {

LogCapture* LogCapture::sActive = nullptr;

LogCapture::LogCapture() : mSavedPriority(__android_log_get_minimum_priority()) {
    assert(sActive == nullptr && "one log capture at a time");
    // Set before the hook goes in, because logger drops lines while this is null.
    sActive = this;
    __android_log_set_logger(&LogCapture::logger);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

LogCapture::~LogCapture() {
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(mSavedPriority);
    sActive = nullptr;
}

void LogCapture::logger(const __android_logger_data* data, const char* message) {
    LogCapture* self = sActive;
    if (self == nullptr) return;
    std::lock_guard<std::mutex> lock(self->mMutex);
    // A std::string must not be built from a null pointer, so a null tag or message is stored as
    // empty.
    self->mLines.push_back({data->priority, data->tag ? data->tag : "", message ? message : ""});
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

std::vector<LogLine> LogCapture::lines(const std::string& tag) const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<LogLine> out;
    for (const auto& line : mLines) {
        if (line.tag == tag) out.push_back(line);
    }
    return out;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
}

}  // namespace zevcam::test
