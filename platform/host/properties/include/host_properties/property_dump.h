// Replaying a device's properties on a host: the output of `getprop` (one "[name]: [value]" line
// per property) read into the host property store, so that a device's switches can be tried
// with the host build. Host-only; the device has its own property service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#define ZEVCAM_HOST_PROPERTIES_EXPORT __attribute__((visibility("default")))

namespace zevcam::host {

// One well-formed line of a dump.
struct DumpedProperty {
    std::string name;
    std::string value;
    int line = 0;  // from 1

    bool operator==(const DumpedProperty&) const = default;
};

// A line that is not taken, and why, in one sentence without the line number ("expected
// [name]: [value]"). Line 0 stands for the dump as a whole (a file that cannot be read).
struct DumpProblem {
    int line = 0;
    std::string message;

    bool operator==(const DumpProblem&) const = default;
};

struct PropertyDump {
    std::vector<DumpedProperty> properties;  // in the order of their lines
    std::vector<DumpProblem> problems;       // in line order
};

// Reads `text` as getprop prints it. Lines end with "\n" or "\r\n"; blank lines are skipped, and
// a byte-order mark before the first line is. Every other line must be "[name]: [value]"
// exactly, except that a value holding line ends spans lines: "[name]: [first" up to the next
// line that ends with ']' (the value then holds "\n" between the parts). A property is a
// problem, and is not taken, when it has another shape (also a value that a line of the form
// "[name]: [value]" follows before it is closed), when a line of it holds a NUL byte, when the
// name is not one the property service accepts (letters, digits and "_-@:.", no leading,
// trailing or doubled '.'), when the value has 92 or more characters and the name does not
// begin with "ro." (only read-only properties hold longer values), or when an earlier line named
// the same property. Changes nothing.
ZEVCAM_HOST_PROPERTIES_EXPORT PropertyDump parsePropertyDump(std::string_view text);

// Sets every property of `dump` in the host store, in order; an empty value leaves the property
// reading as unset, as on a device. Returns a problem for each that the store refuses.
ZEVCAM_HOST_PROPERTIES_EXPORT std::vector<DumpProblem> applyPropertyDump(const PropertyDump& dump);

// Every property the host store holds, in name order (line 0): what a child process has to be
// given to see the same switches.
ZEVCAM_HOST_PROPERTIES_EXPORT std::vector<DumpedProperty> storedProperties();

// Reads the file at `path` and parses it. A file that cannot be read gives no property and the
// one problem on line 0 ("cannot read: <reason>").
ZEVCAM_HOST_PROPERTIES_EXPORT PropertyDump readPropertyDumpFile(const std::string& path);

}  // namespace zevcam::host
