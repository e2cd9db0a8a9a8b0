// Step tables built from comma-separated lists of configuration section names.
#include <string>

#include <zevcam/detail/log.h>
#include <zevcam/tuning.h>

#include "internal/tuning/list_scanners.h"

namespace {

using Provider = zevcfg::Configuration<zevcfg::R>::IProvider;
using zevcam::detail::log;

// The threshold a section declares under "<section>.step_iso"; this value means "none".
constexpr int32_t kNoThreshold = -1;

}  // namespace

void parseIndexArray(const char* tag, std::shared_ptr<Provider> /*provider*/,
                     const std::string& list, StepTable& table) {
    log(ANDROID_LOG_DEBUG, tag, "[%s] str is %s, data.size is %d", "parseIndexArray", list.c_str(),
        static_cast<int>(table.size()));
    int32_t position = 0;
    zevcam::tuning::forEachListItem(list, [&](const std::string& item) {
        table.emplace(position, item);  // an existing key keeps its entry
        ++position;
    });
    log(ANDROID_LOG_DEBUG, tag, "[%s] size is %d", "parseIndexArray",
        static_cast<int>(table.size()));
}

void parseISOArray(const char* tag, std::shared_ptr<Provider> provider, const std::string& list,
                   StepTable& table) {
    log(ANDROID_LOG_DEBUG, tag, "[%s] step str is %s, data.size is %d", "parseISOArray",
        list.c_str(), static_cast<int>(table.size()));
    zevcam::tuning::forEachListItem(list, [&](const std::string& item) {
        // Without a configuration source no section can declare a threshold: every item is
        // reported and left out, as one that declares none.
        const int32_t threshold =
            provider ? provider->getInt32(item + ".step_iso", kNoThreshold) : kNoThreshold;
        log(ANDROID_LOG_VERBOSE, tag, "[%s] step %s step_iso: %d", "parseISOArray", item.c_str(),
            threshold);
        if (threshold == kNoThreshold) {
            log(ANDROID_LOG_WARN, tag, "[%s] not found step_iso in %s", "parseISOArray",
                item.c_str());
            return;
        }
        table.emplace(threshold, item);  // an existing key keeps its entry
    });
    log(ANDROID_LOG_DEBUG, tag, "[%s] step size is %d", "parseISOArray",
        static_cast<int>(table.size()));
}
