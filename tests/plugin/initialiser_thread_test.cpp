// Registration from a thread that a plug-in's initialiser starts and joins while the
// loading thread holds the dynamic loader's lock: loading must finish, and a lookup after the
// plug-in's dlclose() skips its provider with a warning, never calling into unmapped code; loaded
// again, the plug-in's new entry is found.
// Each case runs in a child process with an alarm, so that a deadlock fails instead of hanging;
// the child ends through _exit(), where TSan turns the status into a failure after a report.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"

namespace zevcam::test {
namespace {

constexpr unsigned kLoadSeconds = 20;  // generous for TSan and qemu
constexpr unsigned long long kId = 0x10;

// A test plug-in in the folder that ctest passes in the environment; "" when it passes none.
std::string pluginPath(const char* name) {
    const char* folder = std::getenv("ZEVCAM_TEST_PLUGIN_DIR");
    return folder != nullptr ? std::string(folder) + "/" + name : std::string();
}

// Registers from threads that its initialisers start and join.
const char* threadPlugin() {
    static const std::string path = pluginPath(ZEVCAM_TEST_THREAD_PLUGIN_NAME);
    return path.c_str();
}

// Loads the plug-in within the time bound; exits the child with 3 when it cannot be loaded.
void* loadInTime(const char* plugin = threadPlugin()) {
    alarm(kLoadSeconds);
    void* handle = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    alarm(0);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::_Exit(3);
    }
    return handle;
}

bool isLoaded(const char* plugin = threadPlugin()) {
    return dlopen(plugin, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

class PluginInitialiserThreadTest : public PluginTest {
protected:
    void SetUp() override {
        ASSERT_STRNE("", threadPlugin()) << "ZEVCAM_TEST_PLUGIN_DIR is not set";
    }

    // The child's status: 0 when the library, which registered from other threads only and so is
    // not kept loaded before a lookup, is unloaded by dlclose() and the lookup after it skips its
    // entry with exactly the warning.
    int dlcloseBeforeAnyLookup() {
        void* handle = loadInTime();
        if (PluginRegistry<Hdr>::ofProvider().size() != 1) return 4;
        clearLog();
        dlclose(handle);
        if (isLoaded()) return 5;

        AlgorithmPlugin<Hdr> plugin(1);
        const auto provider = plugin.findProvider(kId);
        std::vector<LogLine> warnings;
        for (const LogLine& line : pluginLines()) {
            if (line.priority == ANDROID_LOG_WARN) warnings.push_back(line);
        }
        if (provider != nullptr) return 6;
        const std::vector<LogLine> expected{
            {ANDROID_LOG_WARN, kPluginTag,
             std::string("[findProvider] Hdr: ") + threadPlugin() +
                 " was unloaded before it could be kept loaded: its providers are skipped"}};
        if (warnings != expected) {
            for (const LogLine& line : warnings) std::fprintf(stderr, "%s\n", line.message.c_str());
            return 7;
        }
        // Skipped for good, without another line.
        clearLog();
        if (plugin.findProvider(kId) != nullptr) return 8;
        const std::vector<LogLine> skipped{
            debugLine("[findProvider] Hdr, id: 16, algorithm count: 1, instance count: 0"),
            errorLine("[findProvider] not found algorithm at Hdr 16")};
        return pluginLines() == skipped ? 0 : 9;
    }

    // The child's status: 0 when the plug-in, unloaded before any lookup and its entry skipped,
    // is found again once loaded again (glibc maps it at the same address, so that both entries
    // hold the same factory address), without a warning, and then stays loaded.
    int reloadAfterTheSkip() {
        dlclose(loadInTime());
        if (isLoaded()) return 4;
        AlgorithmPlugin<Hdr> plugin(1);
        if (plugin.findProvider(kId) != nullptr) return 5;

        clearLog();
        void* handle = loadInTime();
        if (PluginRegistry<Hdr>::ofProvider().size() != 2) return 6;
        if (plugin.findProvider(kId) == nullptr) return 7;
        for (const LogLine& line : pluginLines()) {
            if (line.priority == ANDROID_LOG_WARN) return 8;
        }
        dlclose(handle);
        if (!isLoaded()) return 9;
        return plugin.findProvider(kId) != nullptr ? 0 : 10;
    }

    // The child's status: 0 when every family got its entry and stays usable after dlclose().
    static int lookupsPinTheRegistrations() {
        void* handle = loadInTime();
        int missing = 0;
        FamilyList<Hdr, Fb, Portrait, Ldc, Filter, Mfnr, Sn>::forEach([&]<typename T>() {
            if (PluginRegistry<T>::ofProvider().size() != 1) ++missing;
            if (AlgorithmPlugin<T>::getInstance(2)->findProvider(kId) == nullptr) ++missing;
        });
        if (missing != 0) return 4;
        dlclose(handle);
        if (!isLoaded()) return 5;
        return AlgorithmPlugin<Mfnr>::getInstance(2)->findProvider(kId) != nullptr ? 0 : 6;
    }
};

// The usual plug-in, registering on the loading thread, while the process runs other threads: its
// library is kept loaded at registration, as in a process with one thread.
TEST_F(PluginInitialiserThreadTest, LoadingThreadPinsAtOnceBesideOtherThreads) {
    const std::string path = pluginPath(ZEVCAM_TEST_HDR_PLUGIN_NAME);
    const char* plugin = path.c_str();
    EXPECT_EXIT(
        {
            std::thread other([] { pause(); });  // never joined: the child exits under it
            other.detach();
            void* handle = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) std::_Exit(3);
            dlclose(handle);
            _exit(dlopen(plugin, RTLD_NOW | RTLD_NOLOAD) != nullptr ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PluginInitialiserThreadTest, LoadsAndSurvivesItsDlcloseBeforeAnyLookup) {
    EXPECT_EXIT(_exit(dlcloseBeforeAnyLookup()), ::testing::ExitedWithCode(0), "");
}

// The reloaded plug-in's entry holds the skipped entry's factory address and is found all the same.
TEST_F(PluginInitialiserThreadTest, LoadedAgainAfterItsEntryWasSkippedIsFound) {
    EXPECT_EXIT(_exit(reloadAfterTheSkip()), ::testing::ExitedWithCode(0), "");
}

// Registrations from several threads of several initialisers (also run under TSan).
TEST_F(PluginInitialiserThreadTest, RegistrationsFromInitialiserThreadsAreUsable) {
    EXPECT_EXIT(_exit(lookupsPinTheRegistrations()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zevcam::test
