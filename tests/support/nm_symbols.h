// Symbol tables as the toolchain's nm prints them, for the tests that check what a library
// exports.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zevcam::test {

// Runs `command` through the shell and stores its standard output in `output`. Returns its wait
// status (0 on success), or -1 when it could not be started.
inline int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
    return pclose(pipe);
}

// One line of nm: "address [size] type name", the size only with -S.
struct NmSymbol {
    char type;
    std::string size;  // hexadecimal, as nm prints it; empty when it shows none
    std::string name;  // with -C a demangled name, spaces included
};

// The lines of `nm <args>` (with the nm at `nm`) that name a defined symbol, in nm's order (-p
// gives symbol-table order, so a mangled and a demangled listing pair up line by line). nm's
// diagnostics are dropped; `*status` receives its wait status when given.
inline std::vector<NmSymbol> readNm(const std::string& nm, const std::string& args,
                                    int* status = nullptr) {
    std::string output;
    const int result = runCommand(nm + " " + args + " 2>/dev/null", output);
    if (status != nullptr) *status = result;
    std::vector<NmSymbol> symbols;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // address, then either "type name" or "size type name"
        const size_t afterAddress = line.find(' ');
        if (afterAddress == 0 || afterAddress == std::string::npos) continue;
        size_t field = afterAddress + 1;
        size_t end = line.find(' ', field);
        if (end == std::string::npos) continue;
        std::string size;
        if (end - field > 1) {
            size = line.substr(field, end - field);
            field = end + 1;
            end = line.find(' ', field);
            if (end == std::string::npos || end - field != 1) continue;
        }
        symbols.push_back({line[field], size, line.substr(end + 1)});
    }
    return symbols;
}

}  // namespace zevcam::test
