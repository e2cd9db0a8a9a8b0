#include "command.h"

namespace zevcam::tool {

namespace {

// Function-local, so that they exist before the first static initialiser adds to them.
std::vector<Command>& commandTable() {
    static std::vector<Command> table;
    return table;
}

std::vector<GlobalOption>& globalOptionTable() {
    static std::vector<GlobalOption> table;
    return table;
}

}  // namespace

bool addCommand(const Command& command) {
    commandTable().push_back(command);
    return true;
}

bool addGlobalOption(const GlobalOption& option) {
    globalOptionTable().push_back(option);
    return true;
}

const std::vector<Command>& commands() {
    return commandTable();
}

const std::vector<GlobalOption>& globalOptions() {
    return globalOptionTable();
}

}  // namespace zevcam::tool
