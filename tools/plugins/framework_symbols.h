// The plug-in framework's names as they appear in ELF symbol tables: the twelve families (from the
// library's own list), the mangled names of the framework's members and static data, and whether
// a name belongs to the zevcam namespace at all.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zevcam/detail/plugin_families.h>

namespace zevcam::tool {

// The families' names, spelt as their tags, in the framework's family order.
#define ZEVCAM_TOOL_FAMILY_NAME(Tag) #Tag,
inline constexpr std::array kFamilyNames{ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_TOOL_FAMILY_NAME)};
#undef ZEVCAM_TOOL_FAMILY_NAME

std::vector<std::string> familyNames();
// The family's index in kFamilyNames, or empty (case-sensitive).
std::optional<std::size_t> familyIndex(std::string_view name);

// The mangled name of the family's PluginRegistry<T>::sProviderRegistry.
std::string registrySymbol(std::string_view family);

// The part of the framework a mangled name belongs to, for the twelve families: a member, the
// vtable or typeinfo of zevcam::PluginRegistry<T>, zevcam::AlgorithmPlugin<T> or a nested type of
// them, or zevcam::getName<T>(). Static data and their guard variables are told apart, since they
// are what plug-ins must share.
struct FrameworkSymbol {
    enum class Kind { kMember, kStaticData, kGuardVariable, kGetName };
    Kind kind;
    std::string family;  // "Hdr"
    // For static data, the object's mangled name; for a guard variable, that of the object it
    // guards.
    std::string object;
};
std::optional<FrameworkSymbol> classifyFrameworkSymbol(const std::string& mangled);

// Whether a mangled name is one of the zevcam namespace (a function, object, vtable, typeinfo or
// guard variable of it), whatever family or member it names: zevcam::getName<my::Family>() is,
// std::vector<zevcam::Hdr> is not.
bool isZevcamSymbol(std::string_view mangled);

// The demangled name, or `mangled` itself when it is not a C++ name.
std::string demangle(const std::string& mangled);

}  // namespace zevcam::tool
