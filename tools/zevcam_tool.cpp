// zevcam: the library's jobs from a shell on a host -- stamp the built-in logo into raw YUV
// frames, resolve tuning parameters from an INI file, parse tuning lists, and look into the
// plug-in registries of loaded plug-in libraries.

#include <dlfcn.h>
#include <sys/system_properties.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <android/log.h>

#include <zevcam/zevcam.h>

#include <zevcfg_ini/ini_provider.h>

namespace {

// Runs one library job per call from the command line. main consumes the leading global options,
// takes the next word as the command and hands the same Args object to that command's function,
// which reads on from there. Each of these functions prints its result on standard output, its
// complaints on standard error, and returns the exit code of the process. Global options take
// effect as they are read, so log level and properties are in place before the command calls the
// library.
constexpr char kTag[] = "zevcam-tool";
constexpr int kExitFailure = 1;
// Kept apart from kExitFailure so that a script can tell a wrong command line from a job that
// failed or a question answered with no.
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: zevcam [--prop NAME=VALUE]... [--verbose] COMMAND [ARGS]\n"
    "\n"
    "  stamp --size WxH [--format i420|nv12|nv21] [--in FRAME] OUT\n"
    "      Stamps the built-in logo into a packed YUV 4:2:0 frame (read from FRAME, or a\n"
    "      mid-grey one) and writes it to OUT: raw, or its luma as a PGM picture if OUT ends\n"
    "      in .pgm.\n"
    "  logo OUT.pgm\n"
    "      Writes the built-in logo's luma as a PGM picture.\n"
    "  tuning INI (--steps LIST | --steps-from KEY) --iso N [--down] --section S\n"
    "         (--int | --float | --str) NAME [--default VALUE]\n"
    "      Builds the ISO step table of the sections in LIST (or in the INI value KEY),\n"
    "      chooses the step for ISO N (the largest step not above N with --down, else the\n"
    "      smallest not below it) and reads S.NAME with that step's section overriding it.\n"
    "  levels LIST      Expands a level list (\"1..4,7\").\n"
    "  etm LIST         Expands an exposure-time-multiple list (\"1,@2*3\").\n"
    "  decimal TEXT     Tells whether TEXT is a plain decimal number (exit 0) or not (exit 1).\n"
    "  plugins [--load LIB]... [--find FAMILY ID]\n"
    "      Loads plug-in libraries, lists every family's registry, and optionally asks a\n"
    "      family's shared instance for the provider of ID.\n"
    "\n"
    "  --prop NAME=VALUE  sets a system property first (e.g. the framework's debug switches)\n"
    "  --verbose          prints every log line, VERBOSE and DEBUG included, on stderr\n";

// Returns the exit code so that callers can write "return usage(...)". A null complaint prints the
// help text alone.
int usage(const char* complaint) {
    if (complaint != nullptr) std::fprintf(stderr, "zevcam: %s\n\n", complaint);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Command-line arguments consumed front to back.
class Args {
public:
    // The program name in argv[0] is skipped, so index 0 is the first real argument.
    Args(int argc, char** argv) : mArgs(argv + 1, argv + argc) {}
    bool empty() const { return mIndex >= mArgs.size(); }
    // Neither peek nor next checks the range: callers must have seen empty() return false first.
    const std::string& peek() const { return mArgs[mIndex]; }
    std::string next() { return mArgs[mIndex++]; }
    // Takes the value after option `name`; false when there is none.
    bool value(const std::string& name, std::string& out) {
        // Whatever follows is taken as the value, even if it looks like an option: "--size --in"
        // makes "--in" the size. When nothing follows, out keeps its old content and the message
        // has already been printed, so callers only return the exit code.
        if (empty()) {
            std::fprintf(stderr, "zevcam: %s needs a value\n", name.c_str());
            return false;
        }
        out = next();
        return true;
    }

private:
    std::vector<std::string> mArgs;
    size_t mIndex = 0;
};

// Accepts a decimal integer that fills the whole text and lies between low and high, both
// included. On failure out is left alone. Leading white space and a plus sign pass, as strtoll
// allows them.
bool parseInt(const std::string& text, long long low, long long high, long long& out) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // An empty text needs its own test, because end then points at the terminator just as after a
    // full match. "12x" fails because end stops at the x.
    if (text.empty() || *end != '\0' || errno == ERANGE || v < low || v > high) return false;
    out = v;
    return true;
}

// Splits at the first x: "1920x1080" gives 1920 and 1080, while "16x16x2" fails because "16x2" is
// no number. The sides are written only when both are good.
bool parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    long long w = 0, h = 0;
    // Frames of up to 16384 on a side; 4:2:0 needs even sides.
    if (x == std::string::npos || !parseInt(text.substr(0, x), 2, 16384, w) ||
        !parseInt(text.substr(x + 1), 2, 16384, h) || w % 2 != 0 || h % 2 != 0) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Replaces the content of out with the whole file as bytes. An empty file is a success with an
// empty vector, so callers have to check the length themselves.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool endsWith(const std::string& s, const std::string& suffix) {
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Replaces the file with header followed by data. The old content is gone once the file opens, so
// a failed write can leave a partial file.
bool writeFile(const std::string& path, const std::string& header, const uint8_t* data,
               size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a disk that fills up only now is still seen by the test
    // below. Errors of the open and the writes stay set in the stream, which is why one test
    // covers them all.
    out.close();
    if (!out) {
        std::fprintf(stderr, "zevcam: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// P5 is the binary grey format, and 255 as the maximum means one byte per sample. The rows must
// follow each other without padding, since width times height bytes are written in one piece.
bool writePgm(const std::string& path, const uint8_t* luma, int width, int height) {
    const std::string header =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    return writeFile(path, header, luma, static_cast<size_t>(width) * height);
}

// Reads or makes a frame, describes its planes in an ImageBuffer, has the library stamp it in
// place, and reports how many luma bytes differ. All arguments are checked before any file is
// touched.
int stamp(Args& args) {
    std::string size, format = "i420", in, out;
    while (!args.empty()) {
        const std::string arg = args.next();
        if (arg == "--size") {
            if (!args.value(arg, size)) return kExitUsage;
        } else if (arg == "--format") {
            if (!args.value(arg, format)) return kExitUsage;
        } else if (arg == "--in") {
            if (!args.value(arg, in)) return kExitUsage;
        } else if (out.empty() && arg.rfind("--", 0) != 0) {
            // The first word that is not an option is the output. A second one falls through to
            // the usage error, because out is no longer empty.
            out = arg;
        } else {
            return usage(("stamp: unexpected " + arg).c_str());
        }
    }
    int width = 0, height = 0;
    // A missing --size ends here too, since parseSize refuses the empty text.
    if (!parseSize(size, width, height)) return usage("stamp: --size WxH, even sides 2 to 16384");
    if (out.empty()) return usage("stamp: no output file");
    int code = 0;
    if (format == "i420") {
        code = 1;
    } else if (format == "nv12") {
        code = 3;
    } else if (format == "nv21") {
        code = 4;
    } else {
        return usage("stamp: --format i420, nv12 or nv21");
    }

    // Widened before multiplying so that the product is computed in size_t. A 4:2:0 frame has half
    // as many chroma bytes as luma bytes: 4x2 has 8 luma and 12 in all. Even sides keep the
    // divisions exact.
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t frameSize = lumaSize * 3 / 2;
    std::vector<uint8_t> frame;
    if (in.empty()) {
        // 128 is mid-grey in the luma and neutral in the chroma, so one fill value does for every
        // format.
        frame.assign(frameSize, 128);
    } else if (!readFile(in, frame)) {
        std::fprintf(stderr, "zevcam: cannot read %s\n", in.c_str());
        return kExitFailure;
    } else if (frame.size() != frameSize) {
        // The length has to match exactly, because the plane pointers below are computed from the
        // size given and not from what was read.
        std::fprintf(stderr, "zevcam: %s holds %zu bytes, a packed %dx%d frame %zu\n", in.c_str(),
                     frame.size(), width, height, frameSize);
        return kExitFailure;
    }

    // The braces zero the fields that are not set here. The plane pointers point into frame, which
    // must not be resized while image is in use.
    zevcam::ImageBuffer image{};
    image.format = code;
    image.width = width;
    image.height = height;
    image.yuv[0] = frame.data();
    image.yuv[1] = frame.data() + lumaSize;
    if (code == 1) {
        // Planar layout: two chroma planes, each a quarter of the luma and half as wide. For 4x2
        // they start at bytes 8 and 10.
        image.strides[0] = width;
        image.strides[1] = image.strides[2] = width / 2;
        image.yuv[2] = image.yuv[1] + lumaSize / 4;
    } else {
        // Interleaved layout: a chroma row holds width / 2 pairs and so is as wide as a luma row.
        // Both chroma pointers name the start of the one plane, and nv12 and nv21 differ here only
        // in the format code.
        image.strides[0] = image.strides[1] = image.strides[2] = width;
        image.yuv[2] = image.yuv[1];
    }
    // Only the luma is copied, as the stamp overwrites the frame and the comparison needs the
    // samples from before. Changes in the chroma are not counted.
    const std::vector<uint8_t> before(frame.begin(), frame.begin() + lumaSize);
    addWatermark(&image);
    size_t changed = 0;
    for (size_t i = 0; i < lumaSize; ++i) changed += before[i] != frame[i];
    std::printf("%dx%d %s: %zu luma samples changed\n", width, height, format.c_str(), changed);

    // The picture form drops the chroma, and the raw form writes the whole frame. The suffix is
    // compared with case, so ".PGM" gives a raw file.
    if (endsWith(out, ".pgm")) return writePgm(out, frame.data(), width, height) ? 0 : kExitFailure;
    return writeFile(out, "", frame.data(), frame.size()) ? 0 : kExitFailure;
}

int logo(Args& args) {
    if (args.empty()) return usage("logo: no output file");
    const std::string out = args.next();
    if (!args.empty()) return usage("logo: one output file");
    // These must match the array: 88 * 320 = 28160 bytes are read from its start.
    constexpr int kLogoWidth = 88;
    constexpr int kLogoHeight = 320;
    return writePgm(out, logo_88x320_i420, kLogoWidth, kLogoHeight) ? 0 : kExitFailure;
}

// Resolves one parameter step by step: collect the arguments, load the file, build the step table,
// choose a step, then read the value with the function for its type. The table and the step are
// printed before the value, so a bad --default is reported after those lines.
int tuning(Args& args) {
    std::string ini, steps, stepsFrom, iso, section, kind, name, fallback;
    bool down = false;
    while (!args.empty()) {
        const std::string arg = args.next();
        bool ok = true;
        if (arg == "--steps") {
            ok = args.value(arg, steps);
        } else if (arg == "--steps-from") {
            ok = args.value(arg, stepsFrom);
        } else if (arg == "--iso") {
            ok = args.value(arg, iso);
        } else if (arg == "--down") {
            down = true;
        } else if (arg == "--section") {
            ok = args.value(arg, section);
        } else if (arg == "--int" || arg == "--float" || arg == "--str") {
            // Dropping the two dashes leaves "int", "float" or "str", which selects the read
            // below. If more than one is given, the last sets both kind and name.
            kind = arg.substr(2);
            ok = args.value(arg, name);
        } else if (arg == "--default") {
            ok = args.value(arg, fallback);
        } else if (ini.empty() && arg.rfind("--", 0) != 0) {
            ini = arg;
        } else {
            return usage(("tuning: unexpected " + arg).c_str());
        }
        if (!ok) return kExitUsage;
    }
    long long isoValue = 0;
    if (ini.empty() || section.empty() || kind.empty()) {
        return usage("tuning: INI, --section and one of --int, --float, --str are needed");
    }
    // Also catches a missing --iso, whose text is empty. The bounds make the later cast to int32_t
    // lossless.
    if (!parseInt(iso, INT32_MIN, INT32_MAX, isoValue)) return usage("tuning: --iso N");

    std::string error;
    auto provider = zevcfg::ini::loadFile(ini, &error);
    if (!provider) {
        std::fprintf(stderr, "zevcam: %s\n", error.c_str());
        return kExitFailure;
    }
    // A list named by key replaces one given by --steps. If the key is absent, the list becomes
    // empty.
    if (!stepsFrom.empty()) steps = provider->getStr(stepsFrom, "");

    StepTable table;
    parseISOArray(kTag, provider, steps, table);
    const int32_t step = decision(kTag, table, down, static_cast<int32_t>(isoValue));
    // The step returned need not be a key of the table, so it is looked up, and "none" is printed
    // when no section belongs to it.
    const auto entry = table.find(step);
    std::printf("steps:");
    for (const auto& [key, stepSection] : table) std::printf(" %d=%s", key, stepSection.c_str());
    std::printf("\nstep: %d (%s)\n", step, entry == table.end() ? "none" : entry->second.c_str());

    if (kind == "int") {
        long long d = 0;
        // An empty default counts as not given and leaves d at 0.
        if (!fallback.empty() && !parseInt(fallback, INT32_MIN, INT32_MAX, d)) {
            return usage("tuning: --default must be a 32-bit integer");
        }
        std::printf("%s.%s = %d\n", section.c_str(), name.c_str(),
                    decidedInt32(kTag, provider, table, step, section.c_str(), name.c_str(),
                                 static_cast<int32_t>(d)));
    } else if (kind == "float") {
        // end stays null when there is no default to parse, so the check below applies only if
        // strtof ran. For "1.5x" it points at the x and the default is refused.
        char* end = nullptr;
        const float d = fallback.empty() ? 0.0f : std::strtof(fallback.c_str(), &end);
        if (end != nullptr && *end != '\0') return usage("tuning: --default must be a number");
        std::printf("%s.%s = %g\n", section.c_str(), name.c_str(),
                    decidedFloat32(kTag, provider, table, step, section.c_str(), name.c_str(), d));
    } else {
        // The default is passed as typed, empty included. The returned string lives until the
        // printf call is over, so its c_str() is valid there.
        std::printf(
            "%s.%s = %s\n", section.c_str(), name.c_str(),
            decidedStr(kTag, provider, table, step, section.c_str(), name.c_str(), fallback).c_str());
    }
    return 0;
}

int levels(Args& args) {
    if (args.empty()) return usage("levels: no list");
    std::vector<int32_t> out;
    parseLevelArray(kTag, args.next(), out);
    // The comma goes before every item but the first, and an empty result prints an empty line.
    for (size_t i = 0; i < out.size(); ++i) std::printf("%s%d", i ? "," : "", out[i]);
    std::printf("\n");
    return 0;
}

int etm(Args& args) {
    if (args.empty()) return usage("etm: no list");
    // Printed as -1 if the parser does not set it.
    int32_t marked = -1;
    std::vector<float> values;
    std::vector<int32_t> repeats;
    parseETMArray(kTag, args.next(), marked, values, &repeats);
    std::printf("values:");
    for (float v : values) std::printf(" %g", v);
    std::printf("\nrepeats:");
    for (int32_t r : repeats) std::printf(" %d", r);
    std::printf("\nmarked: %d\n", marked);
    return 0;
}

// The answer is also the exit code: 0 for yes, 1 for no. A missing argument gives 2, so it cannot
// be mistaken for a no.
int decimal(Args& args) {
    if (args.empty()) return usage("decimal: no text");
    const bool yes = isDecimal(args.next());
    std::printf("%s\n", yes ? "decimal" : "not decimal");
    return yes ? 0 : 1;
}

// What the tool needs of one family, whatever its tag.
struct Family {
    // A family is a template parameter in the library, so a loop over families needs this common
    // shape. The three functions hide the type, and family<T>() fills them in.
    const std::string& (*name)();
    std::function<std::vector<unsigned long long>()> ids;
    std::function<bool(unsigned long long)> find;
};

template <typename T>
Family family() {
    return {
        &zevcam::getName<T>,
        [] {
            // The registry is read at each call, so providers registered by libraries loaded after
            // this object was made are included.
            std::vector<unsigned long long> ids;
            for (const auto& entry : zevcam::PluginRegistry<T>::ofProvider()) {
                ids.push_back(entry.id);
            }
            return ids;
        },
        [](unsigned long long id) {
            return zevcam::AlgorithmPlugin<T>::getInstance(0)->findProvider(id) != nullptr;
        },
    };
}

std::vector<Family> families() {
    using namespace zevcam;
    // This list sets both the order of the output and the names --find can match. A family left
    // out here is reported as unknown.
    return {family<Fb>(),       family<Portrait>(), family<Ldc>(), family<Filter>(),
            family<Mfnr>(),     family<Hdr>(),      family<Sn>(),  family<Eis>(),
            family<Panorama>(), family<Classify>(), family<Dd>(),  family<Sat>()};
}

// Works in two passes: first the arguments, loading libraries as they come, then the listing. A
// --find placed before a --load therefore still sees that library's providers. With several --find
// options the last one counts.
int plugins(Args& args) {
    std::string findFamily;
    unsigned long long findId = 0;
    while (!args.empty()) {
        const std::string arg = args.next();
        std::string value;
        if (arg == "--load") {
            if (!args.value(arg, value)) return kExitUsage;
            // Loading a plug-in is the job: its static initialisers register its providers.
            if (dlopen(value.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
                // The handle of a successful load is not kept and never closed, so the library
                // stays in the process and its registered providers remain usable. The first
                // failed load ends the command before anything is listed.
                std::fprintf(stderr, "zevcam: cannot load %s: %s\n", value.c_str(), dlerror());
                return kExitFailure;
            }
        } else if (arg == "--find") {
            std::string id;
            long long parsed = 0;
            if (!args.value(arg, findFamily) || !args.value(arg, id)) return kExitUsage;
            // The number is parsed as signed, so the upper bound is INT64_MAX, and the lower bound
            // of 0 makes the conversion to unsigned exact.
            if (!parseInt(id, 0, INT64_MAX, parsed)) return usage("plugins: --find FAMILY ID");
            findId = static_cast<unsigned long long>(parsed);
        } else {
            return usage(("plugins: unexpected " + arg).c_str());
        }
    }
    // Without --find there is no name to recognise, so the check after the loop must not complain.
    bool known = findFamily.empty();
    int status = 0;
    for (const Family& f : families()) {
        const auto ids = f.ids();
        std::printf("%-9s %zu provider(s)", f.name().c_str(), ids.size());
        // Ids 3 and 7 print as " ids 3,7", and an empty registry prints only the count.
        for (size_t i = 0; i < ids.size(); ++i) std::printf("%s%llu", i ? "," : " ids ", ids[i]);
        std::printf("\n");
        if (f.name() == findFamily) {
            known = true;
            const bool found = f.find(findId);
            std::printf("%s: provider for id %llu %s\n", findFamily.c_str(), findId,
                        found ? "found" : "not found");
            // Only the status is recorded, so the remaining families are still listed.
            if (!found) status = kExitFailure;
        }
    }
    // An unknown name is noticed only after the whole list has been printed, and it exits with 2
    // where a missing provider exits with 1.
    if (!known) return usage(("plugins: no family " + findFamily).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Args args(argc, argv);
    // Stops at the first word without leading dashes, which is the command. Options after it
    // belong to the command, so "--verbose" there is not the global one.
    while (!args.empty() && args.peek().rfind("--", 0) == 0) {
        const std::string option = args.next();
        if (option == "--verbose") {
            __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        } else if (option == "--prop") {
            std::string assignment;
            if (!args.value(option, assignment)) return kExitUsage;
            const size_t eq = assignment.find('=');
            // Splits at the first equals sign: "a=b=c" sets a to "b=c". The value may be empty,
            // but the name may not.
            if (eq == std::string::npos || eq == 0) return usage("--prop NAME=VALUE");
            const std::string name = assignment.substr(0, eq);
            if (__system_property_set(name.c_str(), assignment.c_str() + eq + 1) != 0) {
                return usage("--prop: value too long");
            }
        } else if (option == "--help") {
            // Help that was asked for goes to standard output with exit code 0, unlike the same
            // text printed by usage().
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (args.empty()) return usage(nullptr);
    const std::string command = args.next();
    if (command == "stamp") return stamp(args);
    if (command == "logo") return logo(args);
    if (command == "tuning") return tuning(args);
    if (command == "levels") return levels(args);
    if (command == "etm") return etm(args);
    if (command == "decimal") return decimal(args);
    if (command == "plugins") return plugins(args);
    return usage(("unknown command " + command).c_str());
}
