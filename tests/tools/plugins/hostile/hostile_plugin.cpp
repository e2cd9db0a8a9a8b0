// Plug-ins that try to fool or outlive whatever loads them, one behaviour per build, chosen by
// ZEVCAM_HOSTILE (the names below). Each is built as plug-in authors build one
// (zevcam_add_plugin) and registers an Hdr provider with id 0x1 unless it says otherwise.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zevcam/plugin.h>

#define ZEVCAM_HOSTILE_IS(name) (ZEVCAM_HOSTILE == ZEVCAM_HOSTILE_##name)
enum {
    ZEVCAM_HOSTILE_fork = 1,       // forks a child that outlives the initialiser, holding stderr
    ZEVCAM_HOSTILE_fork_session,   // the same, and the child leaves for a session of its own
    ZEVCAM_HOSTILE_kill_group,     // kill(0, SIGTERM)
    ZEVCAM_HOSTILE_kill_parent,    // kill(getppid(), SIGKILL)
    ZEVCAM_HOSTILE_term_parent,    // kill(getppid(), SIGTERM), then returns
    ZEVCAM_HOSTILE_deadline,       // hangs while a thread writes lines the loader knows
    ZEVCAM_HOSTILE_forged_done,    // writes the loader's end line, then aborts
    ZEVCAM_HOSTILE_forged_answer,  // its destructor writes a lookup's answer and the end
    ZEVCAM_HOSTILE_dtor_abort,     // its destructor aborts
    ZEVCAM_HOSTILE_dtor_hang,      // its destructor never returns
    ZEVCAM_HOSTILE_late_register,  // a thread registers Hdr 0x40 once the next library loads
    ZEVCAM_HOSTILE_late_crash,     // a thread crashes once the next library loads
    ZEVCAM_HOSTILE_next,           // the next library: registers Fb 0x1, waits for Hdr to grow
    ZEVCAM_HOSTILE_chdir,          // changes folder, mask and environment, then returns
    ZEVCAM_HOSTILE_huge_line,      // writes 16 MiB without a line break, then hangs
    ZEVCAM_HOSTILE_numbers,        // writes loader lines with numbers out of range, then returns
    ZEVCAM_HOSTILE_many,           // registers 130000 providers
    ZEVCAM_HOSTILE_close_all,      // closes every descriptor above the standard three
    ZEVCAM_HOSTILE_throwing,       // registers a factory that throws
    ZEVCAM_HOSTILE_global_abort,   // aborts only where libzevcam.so is in the global scope
};

namespace {

using zevcam::AlgorithmPlugin;
using zevcam::Fb;
using zevcam::Hdr;
using zevcam::PluginRegistry;

struct Provider : AlgorithmPlugin<Hdr>::IProvider {};
struct FbProvider : AlgorithmPlugin<Fb>::IProvider {};

std::shared_ptr<AlgorithmPlugin<Hdr>::IProvider> makeProvider() {
    if (ZEVCAM_HOSTILE_IS(throwing)) throw std::runtime_error("boom");
    return std::make_shared<Provider>();
}

std::shared_ptr<AlgorithmPlugin<Fb>::IProvider> makeFbProvider() {
    return std::make_shared<FbProvider>();
}

// Writes `text` to every pipe above standard error: where a loader's report pipe would be.
void toPipes(const std::string& text) {
    for (int fd = 3; fd < 4096; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
            (void)!write(fd, text.data(), text.size());
        }
    }
}

[[noreturn]] void hang() {
    for (;;) pause();
}

// Until the next library registered its Fb entry (or half a minute went by).
void awaitNextLibrary() {
    for (int i = 0; i < 30000 && PluginRegistry<Fb>::ofProvider().empty(); ++i) usleep(1000);
}

struct Hostile {
    Hostile() {
        if (!ZEVCAM_HOSTILE_IS(late_register) && !ZEVCAM_HOSTILE_IS(next) &&
            !ZEVCAM_HOSTILE_IS(late_crash) && !ZEVCAM_HOSTILE_IS(many)) {
            PluginRegistry<Hdr>::addProvider(&makeProvider, 0x1);
        }
        if (ZEVCAM_HOSTILE_IS(fork) || ZEVCAM_HOSTILE_IS(fork_session)) {
            if (fork() == 0) {
                if (ZEVCAM_HOSTILE_IS(fork_session)) setsid();
                hang();
            }
        } else if (ZEVCAM_HOSTILE_IS(kill_group)) {
            kill(0, SIGTERM);
            hang();
        } else if (ZEVCAM_HOSTILE_IS(kill_parent)) {
            kill(getppid(), SIGKILL);
            hang();
        } else if (ZEVCAM_HOSTILE_IS(term_parent)) {
            kill(getppid(), SIGTERM);
        } else if (ZEVCAM_HOSTILE_IS(deadline)) {
            std::thread([] {
                for (;;) {
                    toPipes("{\"loading\": 0}\n{\"loaded\": 0, \"error\": \"\"}\n");
                    usleep(10000);
                }
            }).detach();
            hang();
        } else if (ZEVCAM_HOSTILE_IS(forged_done)) {
            toPipes("{\"done\": true}\n");
            std::abort();
        } else if (ZEVCAM_HOSTILE_IS(late_register)) {
            std::thread([] {
                awaitNextLibrary();
                PluginRegistry<Hdr>::addProvider(&makeProvider, 0x40);
            }).detach();
        } else if (ZEVCAM_HOSTILE_IS(late_crash)) {
            std::thread([] {
                awaitNextLibrary();
                raise(SIGSEGV);
            }).detach();
        } else if (ZEVCAM_HOSTILE_IS(next)) {
            const size_t before = PluginRegistry<Hdr>::ofProvider().size();
            PluginRegistry<Fb>::addProvider(&makeFbProvider, 0x1);
            // Two seconds at most: alone, nothing will come.
            for (int i = 0; i < 2000 && PluginRegistry<Hdr>::ofProvider().size() == before; ++i) {
                usleep(1000);
            }
        } else if (ZEVCAM_HOSTILE_IS(chdir)) {
            (void)!chdir("/");
            umask(0777);
            setenv("LD_LIBRARY_PATH", "/nowhere", 1);
            unsetenv("PATH");
        } else if (ZEVCAM_HOSTILE_IS(huge_line)) {
            toPipes(std::string(std::size_t{16} << 20, 'x'));
            hang();
        } else if (ZEVCAM_HOSTILE_IS(numbers)) {
            toPipes(
                "{\"loaded\": 1e300, \"error\": \"\"}\n{\"loading\": 1e300}\n"
                "{\"loading\": -1}\n{\"signal\": 1e300, \"thread\": \"main\", \"owner\": 1e300}\n");
        } else if (ZEVCAM_HOSTILE_IS(many)) {
            for (unsigned i = 0; i < 130000; ++i) {
                PluginRegistry<Hdr>::addProvider(&makeProvider, 1ULL << (i % 64));
            }
        } else if (ZEVCAM_HOSTILE_IS(global_abort)) {
            // The program's global scope: libzevcam.so is in it only when loaded RTLD_GLOBAL.
            void* program = dlopen(nullptr, RTLD_NOW);
            if (dlsym(program, "property_get_int32") != nullptr) std::abort();
        } else if (ZEVCAM_HOSTILE_IS(close_all)) {
            for (int fd = 3; fd < 65536; ++fd) close(fd);
        }
    }
    ~Hostile() {
        if (ZEVCAM_HOSTILE_IS(forged_answer)) {
            toPipes("{\"found\": true}\n{\"unloading\": 0}\n{\"done\": true}\n");
        } else if (ZEVCAM_HOSTILE_IS(dtor_abort)) {
            std::abort();
        } else if (ZEVCAM_HOSTILE_IS(dtor_hang)) {
            hang();
        }
    }
} gHostile;

}  // namespace
