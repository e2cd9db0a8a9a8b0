#include "zevcfg_ini/ini_provider.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zevcam/detail/log.h>

#include "internal/c_locale.h"
#include "zevcfg_ini/ini_origins.h"

namespace zevcfg::ini {
namespace {

using zevcam::detail::log;

constexpr char kTag[] = "zevcfg_ini";

// inih copies a section name into a 50-byte buffer and cuts longer ones short without a word;
// a name that fills the buffer may have been cut, so it is refused.
constexpr size_t kInihSectionBuffer = 50;
constexpr size_t kMaxSectionLength = kInihSectionBuffer - 2;

// A value read in every type at load time, so that reads are a lookup and nothing more.
struct Entry {
    std::string text;
    std::optional<int32_t> asInt32;
    std::optional<float> asFloat32;
    std::optional<bool> asBool;
    size_t record;  // its line in Document::keys
};

// inih's number syntax is not ours to guess: both conversions take the whole text or nothing.
// from_chars refuses a leading '+', so one is stripped first (but never "+-1").
std::string_view withoutPlus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

std::optional<int32_t> parseInt32(std::string_view text) {
    text = withoutPlus(text);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// strtof, held to from_chars' syntax (libc++ has no from_chars for float): no leading space or
// '+', no hexadecimal form, and a value out of float's range is refused where a denormal one is
// not. Called while parse() holds the "C" locale, so the decimal point is a full stop.
std::optional<float> parseFloat32(std::string_view text) {
    text = withoutPlus(text);
    const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    if (digits.empty() || digits[0] == '+' || std::isspace(static_cast<unsigned char>(digits[0])) ||
        (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
        return std::nullopt;
    }
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(terminated.c_str(), &end);
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    if (errno == ERANGE && (std::isinf(value) || value == 0.0f)) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;  // "inf" and "nan" are no tuning values
    return value;
}

std::optional<bool> parseBool(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "true" || lower == "yes" || lower == "on" || lower == "1") return true;
    if (lower == "false" || lower == "no" || lower == "off" || lower == "0") return false;
    return std::nullopt;
}

using Entries = std::unordered_map<std::string, Entry>;

// Everything a load collects: the entries the reads look up, and the lines they came from.
struct Document {
    std::string source;
    Entries entries;
    std::vector<KeyRecord> keys;
    std::vector<SectionRecord> sections;
};

class IniProvider final : public Configuration<R>::IProvider {
public:
    explicit IniProvider(Document document) : mDocument(std::move(document)) {}

    const Document& document() const { return mDocument; }

    bool getBool(const std::string& key, bool defaultValue) override {
        const Entry* entry = find(key);
        if (entry == nullptr) return defaultValue;
        if (!entry->asBool) return mismatch("getBool", key, *entry, "a boolean", defaultValue);
        return *entry->asBool;
    }

    int32_t getInt32(const std::string& key, int32_t defaultValue) override {
        const Entry* entry = find(key);
        if (entry == nullptr) return defaultValue;
        if (!entry->asInt32) {
            return mismatch("getInt32", key, *entry, "a 32-bit integer", defaultValue);
        }
        return *entry->asInt32;
    }

    float getFloat32(const std::string& key, float defaultValue) override {
        const Entry* entry = find(key);
        if (entry == nullptr) return defaultValue;
        if (!entry->asFloat32) return mismatch("getFloat32", key, *entry, "a float", defaultValue);
        return *entry->asFloat32;
    }

    std::string getStr(const std::string& key, const std::string& defaultValue) override {
        const Entry* entry = find(key);
        return entry == nullptr ? defaultValue : entry->text;
    }

private:
    const Entry* find(const std::string& key) const {
        const auto it = mDocument.entries.find(key);
        return it == mDocument.entries.end() ? nullptr : &it->second;
    }

    // Names the source: a process may read several files, and a tool compares two.
    template <typename T>
    T mismatch(const char* function, const std::string& key, const Entry& entry, const char* type,
               T defaultValue) const {
        log(ANDROID_LOG_WARN, kTag, "[%s] %s: %s holds \"%s\", not %s: returning the default",
            function, mDocument.source.c_str(), key.c_str(), entry.text.c_str(), type);
        return defaultValue;
    }

    const Document mDocument;  // never modified after construction: reads need no lock
};

const IniProvider* asIni(const ProviderHandle& provider) {
    return dynamic_cast<const IniProvider*>(provider.get());
}

// What one parse collects. inih reads lines through reader() below, so `line` is the number of
// the line inih is working on when it calls handler().
struct ParseState {
    ParseState(const std::string& source, const std::string& name, bool keepGoing)
        : text(source), sourceName(name), tolerant(keepGoing) {}

    const std::string& text;
    const std::string& sourceName;
    // Tolerant: every faulty line goes to `problems` and the parse goes on without it.
    const bool tolerant;
    size_t offset = 0;
    int line = 0;
    int errorLine = 0;  // 0: no error of ours
    std::string errorReason;
    // Whether the current line opened a section, gave a key or was refused already: a line that
    // is none of these, nor blank nor a comment, is one that inih refused.
    bool lineTaken = false;
    std::string lineText;  // the current line, for that judgement
    std::vector<LoadProblem> problems;
    Document document;

    void fail(std::string reason, LoadProblem::Kind kind = LoadProblem::Kind::kSyntax) {
        lineTaken = true;
        if (tolerant) {
            problems.push_back({line, kind, std::move(reason)});
            return;
        }
        if (errorLine != 0) return;  // inih goes on after an error; the first one is reported
        errorLine = line;
        errorReason = std::move(reason);
    }
};

constexpr char kCannotParse[] = "cannot parse: expected [section], name = value or a comment";

bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Blank, or a comment: the lines inih skips without a word.
bool isBlankOrComment(std::string_view line) {
    while (!line.empty() && isCSpace(line.front())) line.remove_prefix(1);
    return line.empty() || line.front() == ';' || line.front() == '#';
}

// In a tolerant parse, reports the line just handed to inih if inih took nothing from it.
void judgeLine(ParseState* state) {
    if (!state->tolerant || state->line == 0 || state->lineTaken) return;
    std::string_view line = state->lineText;
    if (state->line == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!isBlankOrComment(line))
        state->problems.push_back({state->line, LoadProblem::Kind::kSyntax, kCannotParse});
}

// Records a "[section]" line with its number. inih opens a section on a line that starts, after
// blanks, with '[' and names it up to the first ']'; on the first line a UTF-8 byte-order mark
// comes first. An indented '[' line after a key would be a continuation instead, but that one
// fails the load as a repeated key, and so does a '[' line inih cannot parse: in a source that
// loads, every such line opened a section.
void noteSection(ParseState* state, std::string_view line) {
    if (state->line == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
        line.remove_prefix(1);
    }
    if (line.empty() || line.front() != '[') return;
    // inih's search for the ']' stops at an inline comment: a ';' after white space.
    size_t close = 1;
    bool afterSpace = false;
    while (close < line.size() && line[close] != ']' && !(afterSpace && line[close] == ';')) {
        afterSpace = isCSpace(line[close]);
        ++close;
    }
    if (close == line.size() || line[close] != ']') return;
    state->lineTaken = true;
    state->document.sections.push_back(
        {std::string(line.substr(1, close - 1)), {state->sourceName, state->line}});
}

// An fgets-like reader over the text. inih would silently cut a line that does not fit its
// buffer (`size`, which must leave room for "\r\n" and the terminator) and a NUL would silently
// end one; both stop the parse as errors instead, or in a tolerant parse are reported and
// handed to inih as a blank line.
char* reader(char* buffer, int size, void* stream) {
    auto* state = static_cast<ParseState*>(stream);
    judgeLine(state);
    const std::string& text = state->text;
    if (state->offset >= text.size()) return nullptr;
    const size_t newline = text.find('\n', state->offset);
    const size_t end = newline == std::string::npos ? text.size() : newline + 1;
    const size_t length = end - state->offset;
    ++state->line;
    state->lineTaken = false;

    size_t contentLength = length;
    if (contentLength > 0 && text[state->offset + contentLength - 1] == '\n') --contentLength;
    if (contentLength > 0 && text[state->offset + contentLength - 1] == '\r') --contentLength;
    const size_t maxContent = size > 3 ? static_cast<size_t>(size) - 3 : 0;
    const char* refusal = nullptr;
    std::string why;
    if (contentLength > maxContent) {
        why = "line longer than " + std::to_string(maxContent) + " characters";
    } else if (std::memchr(text.data() + state->offset, '\0', length) != nullptr) {
        why = "NUL character in line";
    }
    if (!why.empty()) {
        state->fail(std::move(why));
        if (!state->tolerant) return nullptr;
        state->offset = end;
        refusal = "\n";
    }
    if (refusal != nullptr) {
        std::memcpy(buffer, refusal, 2);
        state->lineText.clear();
        return buffer;
    }
    std::memcpy(buffer, text.data() + state->offset, length);
    buffer[length] = '\0';
    state->offset = end;
    state->lineText.assign(buffer, contentLength);
    noteSection(state, std::string_view(buffer, contentLength));
    return buffer;
}

int handler(void* user, const char* section, const char* name, const char* value) {
    auto* state = static_cast<ParseState*>(user);
    state->lineTaken = true;
    // In a tolerant parse a refused key is reported and left out, and inih goes on.
    const int refused = state->tolerant ? 1 : 0;
    if (std::strlen(section) > kMaxSectionLength) {
        state->fail("section name longer than " + std::to_string(kMaxSectionLength) + " characters");
        return refused;
    }
    if (value == nullptr) {
        state->fail(std::string("no value for ") + name);
        return refused;
    }
    std::string key = std::string(section) + "." + name;
    Document& document = state->document;
    Entry entry{value, parseInt32(value), parseFloat32(value), parseBool(value),
                document.keys.size()};
    const auto [stored, inserted] = document.entries.emplace(key, std::move(entry));
    if (!inserted) {
        state->fail("key " + key + " given twice", LoadProblem::Kind::kRepeatedKey);
        return refused;
    }
    // inih hands over a line as soon as it has read it, so the reader's count is its line.
    const Entry& typed = stored->second;
    document.keys.push_back({section,
                             name,
                             std::move(key),
                             value,
                             {state->sourceName, state->line},
                             typed.asInt32.has_value(),
                             typed.asFloat32.has_value(),
                             typed.asBool.has_value()});
    return 1;
}

ProviderHandle failed(const char* function, const std::string& sourceName, int line,
                      const std::string& reason, std::string* error) {
    std::string message = sourceName + ":" + std::to_string(line) + ": " + reason;
    log(ANDROID_LOG_ERROR, kTag, "[%s] %s", function, message.c_str());
    if (error != nullptr) *error = std::move(message);
    return nullptr;
}

ProviderHandle parse(const char* function, const std::string& text, const std::string& sourceName,
                     std::string* error, std::vector<LoadProblem>* problems = nullptr) {
    ParseState state(text, sourceName, problems != nullptr);
    state.document.source = sourceName;
    // inih trims with isspace() and floats go through strtof, which both follow the locale: in the
    // "C" locale they read a file as a device does, whatever the program's locale.
    const int result = [&] {
        const zevcam::detail::ScopedCLocale cLocale;
        return ini_parse_stream(&reader, &state, &handler, &state);
    }();
    if (result == -2) return failed(function, sourceName, state.line, "out of memory", error);
    if (problems != nullptr) {
        // inih's own verdicts were judged line by line; the lines ours refused come first.
        std::stable_sort(state.problems.begin(), state.problems.end(),
                         [](const LoadProblem& a, const LoadProblem& b) { return a.line < b.line; });
        *problems = std::move(state.problems);
        return std::make_shared<IniProvider>(std::move(state.document));
    }
    // inih reports the first line it found fault with, which may come before one of ours.
    if (state.errorLine != 0 && (result <= 0 || result >= state.errorLine)) {
        return failed(function, sourceName, state.errorLine, state.errorReason, error);
    }
    if (result > 0) return failed(function, sourceName, result, kCannotParse, error);
    if (error != nullptr) error->clear();
    return std::make_shared<IniProvider>(std::move(state.document));
}

}  // namespace

ProviderHandle loadFile(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return failed("loadFile", path, 0, std::string("cannot open: ") + std::strerror(errno),
                      error);
    }
    std::string text;
    char chunk[4096];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, count);
    const bool readFailed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (readFailed) {
        return failed("loadFile", path, 0, std::string("cannot read: ") + std::strerror(readErrno),
                      error);
    }
    return parse("loadFile", text, path, error);
}

ProviderHandle loadString(const std::string& text, const std::string& sourceName,
                          std::string* error) {
    return parse("loadString", text, sourceName, error);
}

ProviderHandle loadStringTolerant(const std::string& text, const std::string& sourceName,
                                  std::vector<LoadProblem>& problems) {
    return parse("loadStringTolerant", text, sourceName, nullptr, &problems);
}

std::optional<std::string> sourceOf(const ProviderHandle& provider) {
    const IniProvider* ini = asIni(provider);
    if (ini == nullptr) return std::nullopt;
    return ini->document().source;
}

std::optional<Origin> originOf(const ProviderHandle& provider, const std::string& key) {
    const IniProvider* ini = asIni(provider);
    if (ini == nullptr) return std::nullopt;
    const Document& document = ini->document();
    const auto it = document.entries.find(key);
    if (it == document.entries.end()) return std::nullopt;
    return document.keys[it->second.record].origin;
}

std::optional<KeyRecord> recordOf(const ProviderHandle& provider, const std::string& key) {
    const IniProvider* ini = asIni(provider);
    if (ini == nullptr) return std::nullopt;
    const Document& document = ini->document();
    const auto it = document.entries.find(key);
    if (it == document.entries.end()) return std::nullopt;
    return document.keys[it->second.record];
}

std::vector<KeyRecord> keysOf(const ProviderHandle& provider) {
    const IniProvider* ini = asIni(provider);
    return ini == nullptr ? std::vector<KeyRecord>() : ini->document().keys;
}

std::vector<SectionRecord> sectionsOf(const ProviderHandle& provider) {
    const IniProvider* ini = asIni(provider);
    return ini == nullptr ? std::vector<SectionRecord>() : ini->document().sections;
}

}  // namespace zevcfg::ini
