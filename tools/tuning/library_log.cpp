/*
 * Collects log lines in memory while a GatheredLog lives, to be printed later with the finding
 * they explain. The constructor installs keep as the Android logger, keep appends to a file-wide
 * list, take hands that list over, and the destructor puts the tool's logger back.
 * reportTableLines then drops a line, prints it as it is, or shows it beneath a warning about a
 * step list item.
 */
#include "tools/tuning/library_log.h"

#include <optional>
#include <string_view>
#include <utility>

#include <android/log.h>

#include "tools/cli/report.h"

namespace zevcam::tool {
namespace {

std::vector<LibraryLine>* gKept = nullptr;

void keep(const __android_logger_data* data, const char* message) {
    if (gKept == nullptr) return;
    gKept->push_back(
        {data->priority, data->tag != nullptr ? data->tag : "", message != nullptr ? message : ""});
}

char priorityLetter(int priority) {
    // The index is the Android priority: ANDROID_LOG_WARN is 5 and gives W, while 0, 1 and values
    // outside the string give a question mark.
    constexpr std::string_view kLetters = "??VDIWEF";
    return priority >= 0 && static_cast<size_t>(priority) < kLetters.size() ? kLetters[priority]
                                                                            : '?';
}

std::vector<LibraryLine> gLines;

}  // namespace

GatheredLog::GatheredLog() {
    if (verbosity() == Verbosity::kVerbose) return;
    gLines.clear();
    gKept = &gLines;
    __android_log_set_logger(&keep);
}

GatheredLog::~GatheredLog() {
    // Null here means the constructor returned early under verbose output and replaced no logger.
    if (gKept == nullptr) return;
    gKept = nullptr;
    setVerbosity(verbosity());  // the tool's own logger again, at the same level
}

std::vector<LibraryLine> GatheredLog::take() {
    // While gathering, gKept still points at gLines, now empty, so later lines go on being kept.
    return std::exchange(gLines, {});
}

std::string formatLibraryLine(const LibraryLine& line) {
    return std::string(1, priorityLetter(line.priority)) + "/" + line.tag + ": " + line.text;
}

void reportTableLines(const queries::Query& query, const std::vector<LibraryLine>& lines) {
    constexpr std::string_view kNoThreshold = "[parseISOArray] not found step_iso in ";
    constexpr std::string_view kTypeMismatch = ", not a";
    const std::string list = query.stepsKey.empty() ? "--steps" : query.stepsKey;
    for (const LibraryLine& line : lines) {
        const std::string_view text = line.text;
        if (line.tag == "zevcfg_ini" && line.priority == ANDROID_LOG_WARN &&
            text.find(kTypeMismatch) != std::string_view::npos) {
            continue;
        }
        if (!text.starts_with(kNoThreshold)) {
            printStatus(formatLibraryLine(line));
            continue;
        }
        const std::string item(text.substr(kNoThreshold.size()));
        std::string message = "the step list ";
        message.append(list).append(" names \"").append(item);
        message += "\", which has no step_iso: the table leaves it out";
        // For the item " nr_iso400" first is 1 and last is 9, so bare is "nr_iso400"; an item of
        // blanks alone gives npos and no hint.
        const size_t first = item.find_first_not_of(" \t");
        const size_t last = item.find_last_not_of(" \t");
        if (first != std::string::npos && (first != 0 || last + 1 != item.size())) {
            const std::string bare = item.substr(first, last - first + 1);
            const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(query.ini);
            const auto threshold = records != nullptr ? records->find(bare + ".step_iso")
                                                      : std::optional<zevcfg::ini::KeyView>();
            // A step_iso of -1, or one that gives no integer, counts as no threshold, so the hint
            // is left out.
            if (threshold && records->int32Of(*threshold).value_or(-1) != -1) {
                message += " (blanks around the name: \"" + bare + "\" has one)";
            }
        }
        printWarning(message);
        printStatus("  " + formatLibraryLine(line));
    }
}

}  // namespace zevcam::tool
