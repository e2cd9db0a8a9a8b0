#include "tuning/tuning_file.h"

#include <optional>

#include "cli/files.h"

namespace zevcam::tool {

zevcfg::ini::ProviderHandle loadTuningFile(const std::string& path, std::string& error) {
    const std::optional<std::string> text = readWholeInput(path, kMaxTuningFileBytes, error);
    if (!text) return nullptr;
    std::string why;
    zevcfg::ini::ProviderHandle provider =
        zevcfg::ini::loadString(*text, displayName(path, false), &why);
    if (!provider) error = "cannot load " + displayName(path, false) + ": " + why;
    return provider;
}

zevcfg::ini::ProviderHandle loadTuningFileTolerant(const std::string& path, std::string& error,
                                                   std::vector<zevcfg::ini::LoadProblem>& problems) {
    const std::optional<std::string> text = readWholeInput(path, kMaxTuningFileBytes, error);
    if (!text) return nullptr;
    return zevcfg::ini::loadStringTolerant(*text, displayName(path, false), problems);
}

}  // namespace zevcam::tool
