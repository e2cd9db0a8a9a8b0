// The camera process in miniature: it does not link libzevcam. It loads the HAL with
// dlopen(RTLD_LOCAL), and the HAL loads the plug-in the same way, so libzevcam is in no global
// scope and the plug-in must reach libzevcam's registries through its own link to it.
//
//   example_host HAL PLUGIN [ISO...]
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HAL PLUGIN [ISO...]\n", argv[0]);
        return 2;
    }
    void* hal = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (hal == nullptr) {
        std::fprintf(stderr, "example_host: %s\n", dlerror());
        return 2;
    }
    using Run = int (*)(const char*, const int*, size_t);
    auto run = reinterpret_cast<Run>(dlsym(hal, "exampleHalRun"));
    if (run == nullptr) {
        std::fprintf(stderr, "example_host: %s has no exampleHalRun\n", argv[1]);
        return 2;
    }
    std::vector<int> isos;
    for (int i = 3; i < argc; ++i) isos.push_back(std::atoi(argv[i]));
    if (isos.empty()) isos = {100, 800, 3200};
    return run(argv[2], isos.data(), isos.size());
}
