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

}  // namespace

PropertyDump parsePropertyDump(std::string_view text) {
    PropertyDump dump;
    std::unordered_map<std::string, int> firstLine;
    int number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (isBlank(line)) continue;

        const size_t separator = line.find(kSeparator);
        if (line.front() != '[' || line.back() != ']' || separator == std::string_view::npos ||
            separator + kSeparator.size() > line.size() - 1) {
            dump.problems.push_back({number, "expected [name]: [value]"});
            continue;
        }
        const std::string name(line.substr(1, separator - 1));
        const size_t valueStart = separator + kSeparator.size();
        const std::string value(line.substr(valueStart, line.size() - 1 - valueStart));
        if (!isLegalName(name)) {
            dump.problems.push_back({number, "\"" + name + "\" is not a valid property name"});
            continue;
        }
        if (value.size() >= PROP_VALUE_MAX) {
            dump.problems.push_back({number, "the value of " + name + " has " +
                                                 std::to_string(value.size()) +
                                                 " characters; a property holds at most " +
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
