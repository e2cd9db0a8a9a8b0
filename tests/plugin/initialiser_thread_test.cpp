// Registration from a thread that a plug-in's initialiser starts and joins while the loading
// thread holds the dynamic loader's lock: loading must finish, and a lookup after the plug-in's
// dlclose() finds its provider or skips it with a warning, never calling into unmapped code.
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
void* loadInTime() {
    alarm(kLoadSeconds);
    void* handle = dlopen(threadPlugin(), RTLD_NOW | RTLD_LOCAL);
    alarm(0);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::_Exit(3);
    }
    return handle;
}

bool isLoaded() {
    return dlopen(threadPlugin(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

class PluginInitialiserThreadTest : public PluginTest {
protected:
    void SetUp() override {
        ASSERT_STRNE("", threadPlugin()) << "ZEVCAM_TEST_PLUGIN_DIR is not set";
    }

    // The child's status: 0 when the lookup after dlclose() found the provider of the kept
    // library without a warning, or skipped the unloaded one with exactly the warning.
    int dlcloseBeforeAnyLookup() {
        void* handle = loadInTime();
        if (PluginRegistry<Hdr>::ofProvider().size() != 1) return 4;
        clearLog();
        dlclose(handle);

        AlgorithmPlugin<Hdr> plugin(1);
        const auto provider = plugin.findProvider(kId);
        std::vector<LogLine> warnings;
        for (const LogLine& line : pluginLines()) {
            if (line.priority == ANDROID_LOG_WARN) warnings.push_back(line);
        }
        if (isLoaded()) return provider != nullptr && warnings.empty() ? 0 : 5;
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

// Registrations from several threads of several initialisers (also run under TSan).
TEST_F(PluginInitialiserThreadTest, RegistrationsFromInitialiserThreadsAreUsable) {
    EXPECT_EXIT(_exit(lookupsPinTheRegistrations()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zevcam::test
