#include "tools/tuning/tuning_file.h"

#include <optional>
#include <utility>

#include "tools/cli/files.h"

namespace zevcam::tool {

zevcfg::ini::ProviderHandle loadTuningFile(const std::string& path, std::string& error) {
    // Read tolerantly and refused here, on the same lines as the INI source's own load refuses:
    // so the reason is printed once, by the tool, and not also as the source's ERROR line.
    std::vector<zevcfg::ini::LoadProblem> problems;
    zevcfg::ini::ProviderHandle provider = loadTuningFileTolerant(path, error, problems);
    if (!provider || problems.empty()) return provider;
    const std::string name = displayName(path, false);
    error = "cannot load " + name + ": " + name + ":" + std::to_string(problems.front().line) +
            ": " + problems.front().reason;
    if (problems.size() > 1) {
        error += " (and " + std::to_string(problems.size() - 1) + " more: tuning lint lists them)";
    }
    return nullptr;
}

zevcfg::ini::ProviderHandle loadTuningFileTolerant(const std::string& path, std::string& error,
                                                   std::vector<zevcfg::ini::LoadProblem>& problems) {
    std::optional<std::string> text = readWholeInput(path, kMaxTuningFileBytes, error);
    if (!text) return nullptr;
    // Handed over, not copied: the source keeps the text its keys and values are views into.
    return zevcfg::ini::loadStringTolerant(std::move(*text), displayName(path, false), problems);
}

}  // namespace zevcam::tool
