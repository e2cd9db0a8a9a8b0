// The framework's link-level interface as plug-ins see it in libzevcam.so's dynamic symbol table.
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/nm_symbols.h"
#include "support/test_paths.h"

namespace zevcam::test {
namespace {

const char* const kFamilies[] = {"Fb", "Portrait", "Ldc",      "Filter",   "Mfnr", "Hdr",
                                 "Sn", "Eis",      "Panorama", "Classify", "Dd",   "Sat"};

struct Symbol {
    char binding;
    std::string mangled;
    std::string demangled;
};

// "binding name" pairs, in symbol-table order (-p) so the two listings pair up.
std::vector<std::pair<char, std::string>> nmLines(const std::string& options) {
    std::vector<std::pair<char, std::string>> lines;
    for (const NmSymbol& symbol :
         readNm(ZEVCAM_TEST_NM,
                "-D -p --defined-only " + options + " '" + testPath("ZEVCAM_TEST_LIBRARY") + "'")) {
        lines.emplace_back(symbol.type, symbol.name);
    }
    return lines;
}

// A demangled name as the C++ library and the demangler in use spell it, in one spelling: the
// library's inline namespace (libstdc++'s std::__cxx11::, libc++'s std::__1::) dropped, and
// closing brackets written together (binutils writes "> >", LLVM's tools ">>").
std::string withPlainStd(std::string name) {
    for (const char* inlineNamespace : {"std::__cxx11::", "std::__1::"}) {
        const size_t length = std::string(inlineNamespace).size();
        for (size_t at = name.find(inlineNamespace); at != std::string::npos;
             at = name.find(inlineNamespace, at)) {
            name.replace(at, length, "std::");
        }
    }
    for (size_t at = name.find("> >"); at != std::string::npos; at = name.find("> >", at)) {
        name.erase(at + 1, 1);
    }
    return name;
}

const std::vector<Symbol>& exportedSymbols() {
    static const std::vector<Symbol>* const symbols = [] {
        auto* all = new std::vector<Symbol>;
        const auto mangled = nmLines("");
        const auto demangled = nmLines("-C");
        if (mangled.size() != demangled.size()) return all;
        for (size_t i = 0; i < mangled.size(); ++i) {
            all->push_back({mangled[i].first, mangled[i].second, withPlainStd(demangled[i].second)});
        }
        return all;
    }();
    return *symbols;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Owned by namespace zevcam: functions and data, their vtables, typeinfo and guard variables.
bool ownedByZevcam(const std::string& mangled) {
    for (const char* prefix : {"_ZN6zevcam", "_ZNK6zevcam", "_ZTVN6zevcam", "_ZTIN6zevcam",
                               "_ZTSN6zevcam", "_ZGVN6zevcam", "_ZTTN6zevcam"}) {
        if (startsWith(mangled, prefix)) return true;
    }
    return false;
}

bool ownedByStandardLibrary(const std::string& mangled) {
    for (const char* prefix : {"_ZNSt", "_ZNKSt", "_ZSt", "_ZTVSt", "_ZTISt", "_ZTSSt", "_ZTVNSt",
                               "_ZTINSt", "_ZTSNSt", "_ZGVNSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx",
                               "_ZTVN9__gnu_cxx", "_ZTIN9__gnu_cxx", "_ZTSN9__gnu_cxx"}) {
        if (startsWith(mangled, prefix)) return true;
    }
    return false;
}

// Framework symbols: the two templates, getName, the internal helpers, and anything over a tag.
bool belongsToFramework(const Symbol& symbol) {
    if (!ownedByZevcam(symbol.mangled)) return false;
    for (const char* part : {"zevcam::AlgorithmPlugin<", "zevcam::PluginRegistry<",
                             "zevcam::getName<", "zevcam::detail::"}) {
        if (symbol.demangled.find(part) != std::string::npos) return true;
    }
    for (const char* family : kFamilies) {
        if (symbol.demangled.find(std::string("zevcam::") + family + ">") != std::string::npos ||
            symbol.demangled == std::string("zevcam::") + family) {
            return true;
        }
    }
    return false;
}

using Expected = std::set<std::pair<char, std::string>>;

// The link-level interface, family by family: members weak (W), static data and their guards
// weak objects (V), vtables and typeinfo of the two polymorphic classes (plug-ins derive from
// IProvider), and getName a strong definition (T).
Expected expectedFrameworkSymbols() {
    Expected expected;
    const std::string string =
        "std::basic_string<char, std::char_traits<char>, std::allocator<char>>";
    for (const char* family : kFamilies) {
        const std::string tag = std::string("zevcam::") + family;
        const std::string plugin = "zevcam::AlgorithmPlugin<" + tag + ">";
        const std::string registry = "zevcam::PluginRegistry<" + tag + ">";
        const std::string factory = "std::shared_ptr<" + plugin + "::IProvider> (*)()";
        const std::string entry = registry + "::ConstructProviderEntry";
        for (const std::string& code : {
                 entry + "::ConstructProviderEntry(" + factory + ")",
                 entry + "::ConstructProviderEntry(" + factory + ", unsigned long long)",
                 registry + "::addProvider(" + factory + ")",
                 registry + "::addProvider(" + factory + ", unsigned long long)",
                 registry + "::ofProvider()",
                 plugin + "::IProvider::~IProvider()",
                 plugin + "::getInstance(int)",
                 plugin + "::findProvider(unsigned long long)",
                 plugin + "::AlgorithmPlugin(int)",
                 plugin + "::~AlgorithmPlugin()",
             }) {
            expected.emplace('W', code);
        }
        std::vector<std::string> data = {registry + "::sProviderRegistry", plugin + "::mInstances",
                                         plugin + "::mInstancesMutex"};
        for (const std::string& object : data) expected.emplace('V', object);
        expected.emplace('V', "guard variable for " + registry + "::sProviderRegistry");
        expected.emplace('V', "guard variable for " + plugin + "::mInstances");
        // A lock with a trivial destructor needs no exit-time release, hence no guard.
        if (!std::is_trivially_destructible_v<std::mutex>) {
            expected.emplace('V', "guard variable for " + plugin + "::mInstancesMutex");
        }
        for (const std::string& type : {plugin, plugin + "::IProvider"}) {
            expected.emplace('V', "vtable for " + type);
            expected.emplace('V', "typeinfo for " + type);
            expected.emplace('V', "typeinfo name for " + type);
        }
        expected.emplace('T', string + " const& zevcam::getName<" + tag + ">()");
    }
    return expected;
}

std::string describe(const Expected& symbols) {
    std::string text;
    for (const auto& [binding, name] : symbols) text += std::string("\n  ") + binding + " " + name;
    return text;
}

// Sanity of the listing itself: a wrong nm path or an unreadable library would make every other
// check here vacuous.
TEST(PluginExportsTest, SymbolTableIsReadable) {
    ASSERT_GT(exportedSymbols().size(), 100u)
        << ZEVCAM_TEST_NM << " on " << testPath("ZEVCAM_TEST_LIBRARY");
}

// A member missing from the library (plug-ins could not bind it), exported strong or GNU unique
// instead of weak, a guard variable left out, or getName made weak.
TEST(PluginExportsTest, EveryFrameworkSymbolIsExportedWithItsBinding) {
    Expected actual;
    for (const Symbol& symbol : exportedSymbols()) actual.emplace(symbol.binding, symbol.demangled);
    Expected missing;
    for (const auto& symbol : expectedFrameworkSymbols()) {
        if (actual.count(symbol) == 0) missing.insert(symbol);
    }
    EXPECT_TRUE(missing.empty()) << "missing or with another binding:" << describe(missing);
}

// An internal helper or an unintended member leaking into the interface plug-ins can bind to.
TEST(PluginExportsTest, NoOtherFrameworkSymbolIsExported) {
    const Expected expected = expectedFrameworkSymbols();
    Expected unexpected;
    for (const Symbol& symbol : exportedSymbols()) {
        if (belongsToFramework(symbol) && expected.count({symbol.binding, symbol.demangled}) == 0) {
            unexpected.emplace(symbol.binding, symbol.demangled);
        }
    }
    EXPECT_TRUE(unexpected.empty()) << "not part of the interface:" << describe(unexpected);
}

// The readers mangled, hidden or weak: plug-ins bind them by their plain C names.
TEST(PluginExportsTest, PropertyReadersAreExportedUnmangled) {
    std::map<std::string, char> bindings;
    for (const Symbol& symbol : exportedSymbols()) bindings[symbol.mangled] = symbol.binding;
    for (const char* reader :
         {"property_get", "property_get_int32", "property_get_float", "property_get_double"}) {
        SCOPED_TRACE(reader);
        ASSERT_EQ(1u, bindings.count(reader));
        EXPECT_EQ('T', bindings[reader]);
    }
}

// GNU unique bindings, which Android's linker does not have, anywhere in the table.
TEST(PluginExportsTest, NoSymbolIsGnuUnique) {
    Expected unique;
    for (const Symbol& symbol : exportedSymbols()) {
        if (symbol.binding == 'u') unique.emplace(symbol.binding, symbol.demangled);
    }
    EXPECT_TRUE(unique.empty()) << describe(unique);
}

// Standard-library code instantiated over framework types (map nodes, shared_ptr control blocks,
// vector growth) exported as if it were interface.
TEST(PluginExportsTest, StandardLibraryInstantiationsOverFrameworkTypesStayLocal) {
    Expected leaked;
    for (const Symbol& symbol : exportedSymbols()) {
        if (ownedByStandardLibrary(symbol.mangled) &&
            symbol.demangled.find("zevcam") != std::string::npos) {
            leaked.emplace(symbol.binding, symbol.demangled);
        }
    }
    EXPECT_TRUE(leaked.empty()) << leaked.size() << " exported, first ones:"
                                << describe(Expected(leaked.begin(),
                                                     std::next(leaked.begin(),
                                                               std::min<size_t>(leaked.size(), 5))));
}

// A registry that needs run-time construction: its empty state must be zero storage (.bss), so
// that entries added before the library's initialisers survive them.
TEST(PluginExportsTest, RegistriesAndLocksAreZeroStorage) {
    std::map<std::string, std::string> sections;
    std::string table;
    ASSERT_EQ(0, runCommand(std::string(ZEVCAM_TEST_OBJDUMP) + " -T '" +
                                testPath("ZEVCAM_TEST_LIBRARY") + "'",
                            table));
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() >= 4) sections[words.back()] = words[3];
    }
    for (const char* family : kFamilies) {
        SCOPED_TRACE(family);
        const std::string length = std::to_string(std::string(family).size());
        EXPECT_EQ(
            ".bss",
            sections["_ZN6zevcam14PluginRegistryINS_" + length + family + "EE17sProviderRegistryE"]);
        EXPECT_EQ(
            ".bss",
            sections["_ZN6zevcam15AlgorithmPluginINS_" + length + family + "EE15mInstancesMutexE"]);
    }
}

}  // namespace
}  // namespace zevcam::test
