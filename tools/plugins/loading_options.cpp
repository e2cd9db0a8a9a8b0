/*
 * Turns the plug-in loading options of a command line into a load request, and the result of the
 * load into messages and JSON. The options are bound to a LoadingOptions before parsing. Once it
 * is filled, loadRequest() expands the folders into library paths, which can fail. The reporting
 * functions only read a finished LoadResult, whose main report supplies the paths that its
 * disagreements refer to by index.
 */
#include "tools/plugins/loading_options.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/cli/cli.h"

namespace zevcam::tool {
namespace {

// The plug-in libraries of `directory`: its files named *.so, in byte order of their names.
bool librariesIn(const std::string& directory, std::vector<std::string>& out, std::string& why) {
    std::error_code error;
    std::vector<std::string> found;
    // Both the type check and increment() write `error`, and a successful step clears it. A failed
    // type check therefore only skips that file, while a failure to open or step through the
    // folder ends the loop and is seen below.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // Only the last extension counts: "a.so" is taken, "a.so.1" is not. A symbolic link to a
        // regular file is taken too.
        if (path.extension() == ".so" && it->is_regular_file(error)) found.push_back(path.string());
    }
    if (error) {
        why = "cannot read the folder " + directory + ": " + error.message();
        return false;
    }
    // Directory order is unspecified, so the names are sorted to make the load order repeatable.
    // Sorting `found` and not `out` keeps the libraries already listed in their places.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

std::string entries(std::size_t count) {
    return count == 0 ? "no entry" : std::to_string(count) + (count == 1 ? " entry" : " entries");
}

}  // namespace

void addLoadingOptions(CLI::App& app, LoadingOptions& options) {
    cli::addRepeatable(app, "--load", options.libraries,
                       "Plug-in library to load first (repeatable; a name without '/' is a file in "
                       "the current folder)")
        ->type_name("LIB")
        ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--load-dir", options.directories,
                       "Load every *.so file of DIR too, in name order, after the --load ones "
                       "(repeatable)")
        ->type_name("DIR")
        ->check(cli::nonEmpty());
    app.add_flag("--global", options.global,
                 "Load as an executable that links libzevcam.so loads plug-ins (libzevcam.so in "
                 "the global scope), not as a camera process does (a HAL dlopen()ed RTLD_LOCAL "
                 "that dlopen()s each plug-in RTLD_LOCAL)");
    cli::addInt32(app, "--timeout", options.timeoutSeconds,
                  "Seconds a library's initialisers may take before it is reported as hanging "
                  "(default 10)",
                  1, 3600)
        ->type_name("SECONDS");
}

// On false, `error` names the first folder that could not be read and `request` is only partly
// filled, so it must not be used.
bool loadRequest(const LoadingOptions& options, LoadRequest& request, std::string& error) {
    request.libraries = options.libraries;
    for (const std::string& directory : options.directories) {
        if (!librariesIn(directory, request.libraries, error)) return false;
    }
    request.loading = options.global ? Loading::kGlobal : Loading::kCamera;
    request.timeout = std::chrono::seconds(options.timeoutSeconds);
    return true;
}

std::vector<std::string> loadErrors(const LoadResult& result) {
    std::vector<std::string> errors;
    auto add = [&errors](const LoadingReport& report, const std::string& suffix) {
        for (const LibraryLoad& library : report.libraries) {
            if (library.error.empty()) continue;
            // The text is compared without its suffix. As the main report is added first, an error
            // of both loadings matches and is listed once, unsuffixed.
            if (std::find(errors.begin(), errors.end(), library.error) != errors.end()) continue;
            errors.push_back(library.error + suffix);
        }
        if (!report.failure.empty() &&
            std::find(errors.begin(), errors.end(), report.failure) == errors.end()) {
            errors.push_back(report.failure + suffix);
        }
    };
    add(result.report, "");
    // What went wrong only in the other loading is said too, with the loading it happened in.
    if (result.other) {
        add(*result.other, std::string(" (") + loadingName(result.other->loading) + ")");
    }
    return errors;
}

// With 0 entries in the camera loading and 2 in the global one, the text says "no entry" and "2
// entries", then adds the hint. `disagreement` must come from this same `result`.
std::string describeDisagreement(const LoadResult& result, const LoadingDisagreement& disagreement) {
    const std::string& path = result.report.libraries[disagreement.library].path;
    std::string text = path + ": the two loadings disagree: " + entries(disagreement.cameraAdded) +
                       " reached libzevcam.so's registries " + loadingName(Loading::kCamera) +
                       " (a HAL dlopen()ed RTLD_LOCAL), " + entries(disagreement.globalAdded) +
                       " " + loadingName(Loading::kGlobal) + " (--global)";
    if (disagreement.cameraAdded < disagreement.globalAdded) {
        text += ": the plug-in works only where libzevcam.so is global (zevcam plugins check " +
                path + " says why)";
    }
    return text;
}

nlohmann::ordered_json disagreementsJson(const LoadResult& result) {
    // Starting from an explicit array makes a result without disagreements give [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const LoadingDisagreement& disagreement : result.disagreements) {
        list.push_back({{"path", result.report.libraries[disagreement.library].path},
                        {"camera_added", disagreement.cameraAdded},
                        {"global_added", disagreement.globalAdded}});
    }
    return list;
}

}  // namespace zevcam::tool
