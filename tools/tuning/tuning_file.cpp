#include "tuning/tuning_file.h"

#include "cli/files.h"

namespace zevcam::tool {

zevcfg::ini::ProviderHandle loadTuningFile(const std::string& path, std::string& error) {
    const InputFile input = readInput(path, kMaxTuningFileBytes);
    if (input.status != InputFile::kRead) {
        error = input.error;
        return nullptr;
    }
    std::string why;
    zevcfg::ini::ProviderHandle provider =
        zevcfg::ini::loadString(input.data, displayName(path, false), &why);
    if (!provider) error = "cannot load " + displayName(path, false) + ": " + why;
    return provider;
}

zevcfg::ini::ProviderHandle loadTuningFileTolerant(const std::string& path, std::string& error,
                                                   std::vector<zevcfg::ini::LoadProblem>& problems) {
    const InputFile input = readInput(path, kMaxTuningFileBytes);
    if (input.status != InputFile::kRead) {
        error = input.error;
        return nullptr;
    }
    return zevcfg::ini::loadStringTolerant(input.data, displayName(path, false), problems);
}

}  // namespace zevcam::tool
