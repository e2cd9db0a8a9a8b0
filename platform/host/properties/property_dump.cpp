#include "host_properties/property_dump.h"

#include <sys/system_properties.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace zevcam::host {
namespace {

constexpr std::string_view kSeparator = "]: [";

// The names the device's property service accepts.
bool isLegalName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    char previous = '\0';
    for (const char c : name) {
        const bool legal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '@' || c == ':' ||
                           c == '.';
        if (!legal || (c == '.' && previous == '.')) return false;
        previous = c;
    }
    return true;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The shape of a whole getprop line: "[name]: [value]".
bool isWholeLine(std::string_view line) {
    const size_t separator = line.find(kSeparator);
    return !line.empty() && line.front() == '[' && line.back() == ']' &&
           separator != std::string_view::npos && separator + kSeparator.size() <= line.size() - 1;
}

// The start of a value that getprop printed over several lines: "[name]: [first part".
bool opensValue(std::string_view line) {
    return !line.empty() && line.front() == '[' && line.back() != ']' &&
           line.find(kSeparator) != std::string_view::npos;
}

// The dump's lines, each without its line end; a NUL is no line end.
class Lines {
public:
    explicit Lines(std::string_view text) : mText(text) {}

    bool next(std::string_view* line) {
        if (mText.empty()) return false;
        const size_t newline = mText.find('\n');
        *line = mText.substr(0, newline);
        mText.remove_prefix(newline == std::string_view::npos ? mText.size() : newline + 1);
        if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
        ++mNumber;
        return true;
    }

    // The next line, without taking it.
    bool peek(std::string_view* line) const {
        Lines copy = *this;
        return copy.next(line);
    }

    int number() const { return mNumber; }

private:
    std::string_view mText;
    int mNumber = 0;
};

}  // namespace

PropertyDump parsePropertyDump(std::string_view text) {
    PropertyDump dump;
    // A byte-order mark before the first line, as an editor on another system may write.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::unordered_map<std::string, int> firstLine;
    Lines lines(text);
    std::string_view line;
    while (lines.next(&line)) {
        const int number = lines.number();
        if (isBlank(line)) continue;
        // A NUL would cut the value short where the store keeps it: the line is refused.
        bool hasNul = line.find('\0') != std::string_view::npos;

        std::string whole(line);
        if (opensValue(line)) {
            // Up to the line that ends the value with ']'. A line that is a property of its own
            // ends the search instead: the value was never closed.
            std::string_view part;
            bool closed = false;
            while (lines.peek(&part) && !isWholeLine(part)) {
                lines.next(&part);
                hasNul |= part.find('\0') != std::string_view::npos;
                whole.append("\n").append(part);
                if (!part.empty() && part.back() == ']') {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                const size_t separator = line.find(kSeparator);
                dump.problems.push_back({number, "the value of " +
                                                     std::string(line.substr(1, separator - 1)) +
                                                     " is not closed by ']'"});
                continue;
            }
        }
        if (hasNul) {
            dump.problems.push_back({number, "a NUL byte in the line"});
            continue;
        }
        if (!isWholeLine(whole)) {
            dump.problems.push_back({number, "expected [name]: [value]"});
            continue;
        }
        const size_t separator = whole.find(kSeparator);
        const std::string name = whole.substr(1, separator - 1);
        const size_t valueStart = separator + kSeparator.size();
        const std::string value = whole.substr(valueStart, whole.size() - 1 - valueStart);
        if (!isLegalName(name)) {
            dump.problems.push_back({number, "\"" + name + "\" is not a valid property name"});
            continue;
        }
        // A device holds longer values for read-only properties, set once at boot.
        if (value.size() >= PROP_VALUE_MAX && name.compare(0, 3, "ro.") != 0) {
            dump.problems.push_back({number, "the value of " + name + " has " +
                                                 std::to_string(value.size()) +
                                                 " characters; a property other than ro.* holds "
                                                 "at most " +
                                                 std::to_string(PROP_VALUE_MAX - 1)});
            continue;
        }
        const auto [earlier, first] = firstLine.emplace(name, number);
        if (!first) {
            dump.problems.push_back({number, name + " is given again (first on line " +
                                                 std::to_string(earlier->second) + ")"});
            continue;
        }
        dump.properties.push_back({name, value, number});
    }
    return dump;
}

std::vector<DumpProblem> applyPropertyDump(const PropertyDump& dump) {
    std::vector<DumpProblem> problems;
    for (const auto& property : dump.properties) {
        if (__system_property_set(property.name.c_str(), property.value.c_str()) != 0) {
            problems.push_back({property.line, "the store refused " + property.name});
        }
    }
    return problems;
}

PropertyDump readPropertyDumpFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {{}, {{0, std::string("cannot read: ") + std::strerror(errno)}}};
    }
    std::string text;
    char chunk[4096];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, count);
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) return {{}, {{0, std::string("cannot read: ") + std::strerror(readErrno)}}};
    return parsePropertyDump(text);
}

}  // namespace zevcam::host
