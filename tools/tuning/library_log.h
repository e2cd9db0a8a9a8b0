// The library's own log lines during a tuning command, kept to be shown under the finding they
// belong to ("W/zevcam: [parseISOArray] not found step_iso in  nr_iso400" under the step list
// item it names), rather than scattered on standard error. With -v they are printed as they come.
#pragma once

#include <string>
#include <vector>

#include "tools/tuning/tuning_queries.h"

namespace zevcam::tool {

struct LibraryLine {
    int priority = 0;
    std::string tag;
    std::string text;
};

// While an object lives, the library's lines that the verbosity shows are kept, not printed;
// unless verbose, where they are printed as they come and none is kept. Not nested.
class GatheredLog {
public:
    GatheredLog();
    ~GatheredLog();
    GatheredLog(const GatheredLog&) = delete;
    GatheredLog& operator=(const GatheredLog&) = delete;

    // The lines kept so far, which are then no longer kept.
    std::vector<LibraryLine> take();
};

// "W/zevcam: text", as the tool prints a library line.
std::string formatLibraryLine(const LibraryLine& line);

// Warnings on standard error for the lines `parseISOArray` logged about `query`'s list (an item
// without a threshold, with blanks around a section name that has one), each with the line
// beneath it; lines that belong to no such finding are printed as they are. The WARN lines of
// the INI source about a value not of the type read are left out: the value's note says so.
void reportTableLines(const queries::Query& query, const std::vector<LibraryLine>& lines);

}  // namespace zevcam::tool
