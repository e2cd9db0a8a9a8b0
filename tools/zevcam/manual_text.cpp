/*
 * Supplies the hand-written part of the man pages from constant tables and packs it into one
 * cli::ManualText. manualText copies the example rows and the root page's sections into the
 * result, while the guide table stays where it is and is searched on demand by a callback. The
 * tables are keyed differently: an example row carries the full command words without the program
 * name, such as "tuning get", whereas a guide row carries the first word alone, such as "tuning".
 * The tables are constant and only read, so no call has to come before manualText.
 */
#include "tools/zevcam/manual_text.h"

#include <utility>

#include "tools/cli/report.h"

namespace zevcam::tool {
namespace manual_text {
namespace {

// A few command lines per command, for its page's EXAMPLES; "" is zevcam(1).
const cli::Example kExamples[] = {
    {"", "zevcam stamp --size 1920x1080 frame.png", "Stamp the built-in logo into a grey frame"},
    {"", "zevcam tuning lint tuning.ini", "Check a tuning file"},
    {"", "zevcam plugins check libmyplugin.so", "Check a plug-in library without loading it"},
    {"", "zevcam help tuning explain", "The help of a command"},

    {"stamp", "zevcam stamp --in photo.jpg --quality 90 stamped.jpg",
     "Stamp the built-in logo into a photo, as a device would"},
    {"stamp", "zevcam stamp --in clip.y4m --marks marks.json out.y4m",
     "Stamp a batch of marks into every frame of a stream"},
    {"stamp", "zevcam stamp --size 1920x1080 --format nv21 --in frame.yuv stamped.yuv",
     "Stamp a raw NV21 frame"},
    {"stamp", "zevcam stamp --size 1280x720 --test-frame --marks colour.json bars.png",
     "Colour marks on colour bars"},
    {"plan", "zevcam plan --marks marks.json --sheet sheet.png",
     "Where the marks land on the usual frame sizes, with a contact sheet; exit 1 if one is cut"},
    {"plan", "zevcam plan --sizes 1920x1080,640x480 --json", "The built-in logo's rectangles"},
    {"info", "zevcam info photo.jpg clip.y4m", "Size, format, orientation and colour of inputs"},
    {"compare", "zevcam compare a.png b.png --psnr-min 40 --diff diff.png",
     "Pass when every plane is within 40 dB; draw where they differ"},
    {"logo write", "zevcam logo write logo.pgm", "The built-in logo's luma as a PGM picture"},
    {"logo import", "zevcam logo import badge.png badge.yuv",
     "Turn a designer's PNG into a key-coded I420 logo picture"},
    {"logo check", "zevcam logo check badge.yuv --size 122x50",
     "How much of a logo picture is transparent, and the edges it touches"},

    {"tuning get", "zevcam tuning get tuning.ini --steps-from nr.steps --iso 800 --int strength",
     "The value a camera reads for ISO 800"},
    {"tuning explain", "zevcam tuning explain tuning.ini --steps-from nr.steps --int strength",
     "Every value over every run of ISO values, with the line that supplied it"},
    {"tuning sweep", "zevcam tuning sweep tuning.ini --steps-from nr.steps --format csv",
     "Every parameter over every step, for a spreadsheet"},
    {"tuning diff", "zevcam tuning diff old.ini new.ini --steps-from nr.steps",
     "What changes between two files; exit 1 when something does"},
    {"tuning lint", "zevcam tuning lint tuning.ini --ignore key-not-in-base",
     "The mistakes in a file, one check left out; exit 1 on an error"},
    {"tuning levels", "zevcam tuning levels 1..4,7", "Prints 1,2,3,4,7"},
    {"tuning etm", "zevcam tuning etm 1,@2*3", "The multiples, their repeats and the marked one"},
    {"tuning decimal", "zevcam tuning decimal -3.25", "Exit 0: a plain decimal number"},

    {"plugins list", "zevcam plugins list --load libmyplugin.so",
     "Every registry entry the library adds, and whether a request can reach it"},
    {"plugins list", "zevcam plugins list --load-dir /vendor/lib64/camera --family Hdr",
     "The Hdr entries of a folder of plug-ins"},
    {"plugins find", "zevcam plugins find Hdr 0x10 --load libmyplugin.so",
     "The entry that answers a request for id 0x10; exit 1 when none does"},
    {"plugins check", "zevcam plugins check --against arm64/libzevcam.so libmyplugin.so",
     "Check an arm64 plug-in against the arm64 library, on a host"},
    {"getprop", "zevcam getprop vendor.debug.camera.zev.plugin.debug.level --props-from props.txt",
     "A property as the library reads it from a device's getprop dump"},
    {"getprop", "zevcam getprop --prop vendor.debug.camera.zev.plugin.enable.multiinst=0",
     "Every property set, as getprop prints them"},
};

// zevcam(1)'s sections about every command.
const std::pair<const char*, const char*> kRootSections[] = {
    {"Conventions",
     "Results go to standard output; diagnostics and the library's log lines (W/tag: text) to "
     "standard error. \"-\" is standard output for an output (the result line then goes to "
     "standard error) and standard input for an input.\n\n"
     "Outputs are written whole or not at all: to a temporary file beside the target, renamed "
     "over it after a successful close; a symbolic link is followed, devices and pipes are "
     "written in place. The kind of an output comes from its extension in any case (.yuv, "
     ".pgm) or --out-format.\n\n"
     "Inputs are measured before they are read (a raw frame must hold exactly one frame, a "
     "tuning file at most 16 MiB). Numbers are read whole, floats must be finite; ids are "
     "unsigned 64-bit, decimal or 0x hex (016 is sixteen).\n\n"
     "--json prints a command's result as JSON for scripts: keys keep their order and new keys "
     "are only ever added (docs/json.md lists every shape)."},
    {"System properties",
     "--prop NAME=VALUE sets a property in the host's store before the command runs. "
     "--props-from FILE replays a device's adb shell getprop output first (--prop wins over "
     "it). As on a device, ro.* values may be longer than 91 characters (reads answer as a "
     "device's legacy read does), a value that getprop printed over several lines is read as "
     "one, and a byte-order mark is skipped. A dump with a malformed line, a NUL byte or another "
     "value of 92 characters or more is refused whole: every problem as zevcam: FILE:LINE: "
     "message, nothing set, exit 3."},
};

// The guide of each top-level command.
const std::pair<const char*, const char*> kGuides[] = {
    {"stamp", "docs/images.md"},    {"plan", "docs/images.md"},     {"info", "docs/images.md"},
    {"compare", "docs/images.md"},  {"logo", "docs/images.md"},     {"tuning", "docs/tuning.md"},
    {"plugins", "docs/plugins.md"}, {"getprop", "docs/plugins.md"},
};

}  // namespace
}  // namespace manual_text

// Takes the description callback by value because it is kept in the result beyond this call.
// Whatever that callback captures by reference must therefore live for as long as the returned
// ManualText may call it.
cli::ManualText manualText(const std::string& version,
                           std::function<std::string(const CLI::App& command)> description) {
    using namespace manual_text;
    cli::ManualText text;
    text.version = version;
    text.exitStatus = kExitStatusHelp;
    // The parameter is moved from here, so nothing further down in this function may call or copy
    // it.
    text.description = std::move(description);
    // The length comes from the array's type, so a new row in kExamples is picked up with no count
    // to update. Rows keep their table order, which is also the order of several examples for one
    // command.
    text.examples.assign(std::begin(kExamples), std::end(kExamples));
    // Sections keep the order of the table too: Conventions first, then System properties.
    for (const auto& [heading, body] : kRootSections) text.rootSections.emplace_back(heading, body);
    // Nothing is captured: kGuides has static storage, so the callback stays valid after
    // manualText has returned. It expects the first word of a command: "logo" gives
    // docs/images.md, while "logo write" matches no row and gives an empty string.
    text.guide = [](const std::string& word) {
        // The scan stops at the first match, so a second row for the same command would never be
        // reached.
        for (const auto& [command, guide] : kGuides) {
            // word is a std::string, so this compares characters and not pointers. The explicit
            // std::string is needed because the lambda's return type is deduced: a bare guide
            // would be a const char* here and clash with the std::string returned at the end.
            if (word == command) return std::string(guide);
        }
        // An empty string means no guide is known. A top-level command added without a row in
        // kGuides still compiles and ends up here.
        return std::string();
    };
    return text;
}

}  // namespace zevcam::tool
