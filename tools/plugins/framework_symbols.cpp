/*
 * Recognises the framework's symbols by matching their mangled names from left to right, without
 * demangling them. Each step eats a prefix from a shrinking view: the start of a nested name, the
 * namespace, a template's name, then one family's argument; what is left tells static data from
 * other members. Names that leave this path at any step are not the framework's.
 */
#include "tools/plugins/framework_symbols.h"

#include <cxxabi.h>

#include <cstdlib>

namespace zevcam::tool {
namespace {

// Mangled names carry their length in front, so matching "14PluginRegistry" cannot accept a longer
// name that merely begins with the same letters.
constexpr std::string_view kRegistryTemplate = "14PluginRegistry";
constexpr std::string_view kPluginTemplate = "15AlgorithmPlugin";
constexpr std::string_view kGetNameTemplate = "7getName";

// Shortens `rest` only on a match, so alternatives can be tried one after another on the same
// view.
bool consume(std::string_view& rest, std::string_view prefix) {
    if (rest.substr(0, prefix.size()) != prefix) return false;
    rest.remove_prefix(prefix.size());
    return true;
}

// "INS_3HdrEE": the template argument list over one family, `S_` standing for zevcam.
std::optional<std::string> familyArgument(std::string_view& rest) {
    // The first E closes the family's nested name, the second the argument list.
    for (const char* family : kFamilyNames) {
        const std::string name(family);
        const std::string argument = "INS_" + std::to_string(name.size()) + name + "EE";
        if (consume(rest, argument)) return name;
    }
    return std::nullopt;
}

// Skips "_Z" and a special name's prefix (guard variable, vtable, typeinfo, VTT, thread-local
// wrapper); true when a nested name follows.
bool consumeNestedStart(std::string_view& rest, bool& guard, bool& special) {
    if (!consume(rest, "_Z")) return false;
    guard = consume(rest, "GV");
    special = !guard && (consume(rest, "TV") || consume(rest, "TI") || consume(rest, "TS") ||
                         consume(rest, "TT") || consume(rest, "TH") || consume(rest, "TW"));
    if (!consume(rest, "N")) return false;
    // A const member is mangled as "_ZNK...": the qualifiers stand before the namespace and would
    // hide it if they were not skipped.
    while (!rest.empty() && (rest[0] == 'r' || rest[0] == 'V' || rest[0] == 'K')) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && (rest[0] == 'R' || rest[0] == 'O')) rest.remove_prefix(1);
    return true;
}

}  // namespace

std::vector<std::string> familyNames() {
    return {kFamilyNames.begin(), kFamilyNames.end()};
}

std::optional<std::size_t> familyIndex(std::string_view name) {
    for (std::size_t i = 0; i < kFamilyNames.size(); ++i) {
        if (name == kFamilyNames[i]) return i;
    }
    return std::nullopt;
}

std::string registrySymbol(std::string_view family) {
    return "_ZN6zevcam14PluginRegistryINS_" + std::to_string(family.size()) + std::string(family) +
           "EE17sProviderRegistryE";
}

// For "_ZGVN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE" the guard prefix is consumed,
// `object` becomes "_Z" and everything from the fifth character on, which equals
// registrySymbol("Hdr"), and the result is kGuardVariable of "Hdr".
std::optional<FrameworkSymbol> classifyFrameworkSymbol(const std::string& mangled) {
    std::string_view rest = mangled;
    bool guard = false;
    bool special = false;  // a vtable, typeinfo or VTT
    if (!consumeNestedStart(rest, guard, special)) return std::nullopt;
    // The object's own name: for a guard variable, the name it guards.
    const std::string object = "_Z" + mangled.substr(guard || special ? 4 : 2);
    if (!consume(rest, "6zevcam")) return std::nullopt;

    std::string_view templateName;
    for (std::string_view candidate : {kRegistryTemplate, kPluginTemplate, kGetNameTemplate}) {
        if (consume(rest, candidate)) {
            templateName = candidate;
            break;
        }
    }
    if (templateName.empty()) return std::nullopt;
    std::optional<std::string> family = familyArgument(rest);
    if (!family) return std::nullopt;
    if (templateName == kGetNameTemplate) {
        if (guard || special) return std::nullopt;
        return FrameworkSymbol{FrameworkSymbol::Kind::kGetName, *family, {}};
    }
    // The whole remainder must match, so a function or nested type of the same template falls
    // through to kMember, as do vtables and typeinfo.
    const bool isData = !special && (templateName == kRegistryTemplate
                                         ? rest == "17sProviderRegistryE"
                                         : rest == "10mInstancesE" || rest == "15mInstancesMutexE");
    if (isData) {
        return FrameworkSymbol{
            guard ? FrameworkSymbol::Kind::kGuardVariable : FrameworkSymbol::Kind::kStaticData,
            *family, object};
    }
    return FrameworkSymbol{FrameworkSymbol::Kind::kMember, *family, {}};
}

// "_ZNSt6vectorIN6zevcam3HdrE..." fails because "St", not the namespace, follows the N.
bool isZevcamSymbol(std::string_view mangled) {
    bool guard = false;
    bool special = false;
    std::string_view rest = mangled;
    return consumeNestedStart(rest, guard, special) && consume(rest, "6zevcam");
}

std::string demangle(const std::string& mangled) {
    int status = 0;
    // The text is allocated with malloc(), so it is copied into a string and released with free().
    char* text = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) {
        std::free(text);
        return mangled;
    }
    std::string result(text);
    std::free(text);
    return result;
}

}  // namespace zevcam::tool
