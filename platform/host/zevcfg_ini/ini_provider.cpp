#include "zevcfg_ini/ini_provider.h"

#include <ini.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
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

// A key as the document holds it: its name and value are views into the document's copy of the
// text (inih hands them over as pointers into a copy of the line, at the same offsets).
struct Key {
    uint32_t section;  // in Document::keySections
    uint32_t nameOffset;
    uint32_t valueOffset;
    uint16_t nameLength;
    uint16_t valueLength;
    int32_t line;
};
static_assert(INI_MAX_LINE <= UINT16_MAX, "names and values are shorter than a line");

// An offset into Document::extra rather than into the text.
constexpr uint32_t kInExtra = uint32_t{1} << 31;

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
// not. The decimal point is a full stop whatever the program's locale.
std::optional<float> parseFloat32(std::string_view text) {
    text = withoutPlus(text);
    const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    if (digits.empty() || digits[0] == '+' || std::isspace(static_cast<unsigned char>(digits[0])) ||
        (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
        return std::nullopt;
    }
    // Values are shorter than a line: a buffer on the stack holds any of them.
    char terminated[INI_MAX_LINE + 1];
    if (text.size() > INI_MAX_LINE) return std::nullopt;
    std::memcpy(terminated, text.data(), text.size());
    terminated[text.size()] = '\0';
    const zevcam::detail::ScopedCLocale cLocale;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(terminated, &end);
    if (end != terminated + text.size()) return std::nullopt;
    if (errno == ERANGE && (std::isinf(value) || value == 0.0f)) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;  // "inf" and "nan" are no tuning values
    return value;
}

std::optional<bool> parseBool(std::string_view text) {
    if (text.size() > 5) return std::nullopt;
    char lower[6] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view word(lower, text.size());
    if (word == "true" || word == "yes" || word == "on" || word == "1") return true;
    if (word == "false" || word == "no" || word == "off" || word == "0") return false;
    return std::nullopt;
}

// A value's numbers, parsed on its first numeric read and kept in one word: the kind in the upper
// half, the 32 bits of the integer or the float in the lower. An integer's float is the integer
// converted, which is the float strtof reads from its text, except for a negative zero.
enum class Numeric : uint32_t { kUnparsed = 0, kInt32, kInt32NegativeZero, kFloat32, kNeither };

uint64_t packNumeric(Numeric kind, uint32_t bits) {
    return (uint64_t{static_cast<uint32_t>(kind)} << 32) | bits;
}

uint64_t parseNumeric(std::string_view text) {
    if (const std::optional<int32_t> integer = parseInt32(text)) {
        const bool negativeZero = *integer == 0 && withoutPlus(text).front() == '-';
        return packNumeric(negativeZero ? Numeric::kInt32NegativeZero : Numeric::kInt32,
                           static_cast<uint32_t>(*integer));
    }
    if (const std::optional<float> real = parseFloat32(text)) {
        uint32_t bits = 0;
        std::memcpy(&bits, &*real, sizeof(bits));
        return packNumeric(Numeric::kFloat32, bits);
    }
    return packNumeric(Numeric::kNeither, 0);
}

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

// 64-bit FNV-1a over a key's text; `seed` continues a hash over what came before.
constexpr uint64_t kHashSeed = 0xCBF29CE484222325ull;
uint64_t hashBytes(std::string_view text, uint64_t seed = kHashSeed) {
    uint64_t hash = seed;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return hash;
}

// Everything a load collects: one copy of the text, the keys and sections as views into it, and
// an index of the keys by their "section.name".
struct Document {
    std::string source;
    // On the heap of its own, so that moving the document leaves the views into it valid (a
    // short string would move its characters).
    std::unique_ptr<std::string> text;
    // The section of each key; an entry per "[section]" line (0: keys before any section).
    std::vector<std::string_view> keySections;
    std::vector<Key> keys;
    std::vector<SectionView> sections;
    // Names and values that are not in the text as they stand (kInExtra offsets), and sections
    // inih names otherwise than a "[section]" line of the text does.
    std::string extra;
    std::deque<std::string> otherSections;
    // Open addressing over the keys: each slot holds a key's index plus one in its lower half
    // (0: free) and its hash's lower 32 bits in the upper half, so that a probe compares texts
    // only on a matching hash, and growing re-places the slots without hashing again.
    std::vector<uint64_t> slots;
    // The numbers of each value (Numeric); filled on first use, so readers on several threads
    // may each parse a value once and store the same word.
    // From calloc: pages of it that no read touches stay unmapped.
    std::unique_ptr<std::atomic<uint64_t>[], FreeDeleter> numbers;

    std::string_view at(uint32_t offset, size_t length) const {
        if ((offset & kInExtra) != 0) return {extra.data() + (offset & ~kInExtra), length};
        return {text->data() + offset, length};
    }
    std::string_view nameOf(const Key& key) const { return at(key.nameOffset, key.nameLength); }
    std::string_view valueOf(const Key& key) const { return at(key.valueOffset, key.valueLength); }
    std::string_view sectionOf(const Key& key) const { return keySections[key.section]; }

    static uint32_t hashOf(std::string_view section, std::string_view name) {
        return static_cast<uint32_t>(hashBytes(name, hashBytes(".", hashBytes(section))));
    }

    bool matches(const Key& key, std::string_view full) const {
        const std::string_view section = sectionOf(key);
        const std::string_view name = nameOf(key);
        return full.size() == section.size() + 1 + name.size() && full[section.size()] == '.' &&
               full.starts_with(section) && full.ends_with(name);
    }

    // The index of `full` ("section.name"), or -1.
    int64_t find(std::string_view full) const {
        if (slots.empty()) return -1;
        const auto hash = static_cast<uint32_t>(hashBytes(full));
        const size_t mask = slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint64_t entry = slots[slot];
            if (entry == 0) return -1;
            const auto index = static_cast<uint32_t>(entry) - 1;
            if (static_cast<uint32_t>(entry >> 32) == hash && matches(keys[index], full)) {
                return index;
            }
        }
    }

    // Probes stay short up to three slots in four taken.
    static bool fits(size_t count, size_t size) { return count * 4 <= size * 3; }

    // Indexes every key, in line order; a key already there is left out of the index and named
    // in `repeated` with the one that came first (their places in `keys`). `hashes` holds each
    // key's hashOf(). The slots are read ahead of their turn: they are scattered over an array
    // larger than the caches, and a load would otherwise wait for each.
    void index(const std::vector<uint32_t>& hashes,
               std::vector<std::pair<uint32_t, uint32_t>>& repeated) {
        size_t size = 64;
        while (!fits(keys.size(), size)) size *= 2;
        slots.assign(size, 0);
        const size_t mask = size - 1;
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i + kAhead < keys.size()) __builtin_prefetch(&slots[hashes[i + kAhead] & mask]);
            const auto index = static_cast<uint32_t>(i);
            uint32_t earlier = 0;
            if (!insert(index, hashes[i], &earlier)) repeated.emplace_back(index, earlier);
        }
    }

    // Adds keys[index], of hash `hash`, to the index, which has room for it; false when its key
    // is there already (the earlier index in `*earlier`).
    bool insert(uint32_t index, uint32_t hash, uint32_t* earlier) {
        const Key& key = keys[index];
        const std::string_view section = sectionOf(key);
        const std::string_view name = nameOf(key);
        const size_t mask = slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint64_t entry = slots[slot];
            if (entry == 0) {
                slots[slot] = (uint64_t{hash} << 32) | (index + 1);
                return true;
            }
            const uint32_t other = static_cast<uint32_t>(entry) - 1;
            if (static_cast<uint32_t>(entry >> 32) == hash && nameOf(keys[other]) == name &&
                sectionOf(keys[other]) == section) {
                *earlier = other;
                return false;
            }
        }
    }

    uint64_t numbersOf(size_t index) const {
        std::atomic<uint64_t>& cached = numbers[index];
        uint64_t word = cached.load(std::memory_order_relaxed);
        if (word == 0) {
            word = parseNumeric(valueOf(keys[index]));
            cached.store(word, std::memory_order_relaxed);
        }
        return word;
    }

    std::optional<int32_t> int32At(size_t index) const {
        const uint64_t word = numbersOf(index);
        const auto kind = static_cast<Numeric>(word >> 32);
        if (kind != Numeric::kInt32 && kind != Numeric::kInt32NegativeZero) return std::nullopt;
        return static_cast<int32_t>(static_cast<uint32_t>(word));
    }

    std::optional<float> float32At(size_t index) const {
        const uint64_t word = numbersOf(index);
        const auto bits = static_cast<uint32_t>(word);
        switch (static_cast<Numeric>(word >> 32)) {
            case Numeric::kInt32:
                return static_cast<float>(static_cast<int32_t>(bits));
            case Numeric::kInt32NegativeZero:
                return -0.0f;
            case Numeric::kFloat32: {
                float value = 0.0f;
                std::memcpy(&value, &bits, sizeof(value));
                return value;
            }
            default:
                return std::nullopt;
        }
    }

    KeyView viewOf(size_t index) const {
        const Key& key = keys[index];
        return {sectionOf(key), nameOf(key), valueOf(key), key.line, static_cast<uint32_t>(index)};
    }

    KeyRecord recordOf(size_t index) const {
        const KeyView key = viewOf(index);
        std::string full;
        full.reserve(key.section.size() + 1 + key.name.size());
        full.append(key.section).append(".").append(key.name);
        return {std::string(key.section),
                std::string(key.name),
                std::move(full),
                std::string(key.value),
                {source, key.line},
                int32At(index).has_value(),
                float32At(index).has_value(),
                parseBool(key.value).has_value()};
    }
};

class IniProvider final : public Configuration<R>::IProvider, public Records {
public:
    explicit IniProvider(Document document) : mDocument(std::move(document)) {}

    const Document& document() const { return mDocument; }

    bool getBool(const std::string& key, bool defaultValue) override {
        const int64_t index = mDocument.find(key);
        if (index < 0) return defaultValue;
        const std::optional<bool> value = parseBool(mDocument.valueOf(mDocument.keys[index]));
        if (!value) return mismatch("getBool", key, index, "a boolean", defaultValue);
        return *value;
    }

    int32_t getInt32(const std::string& key, int32_t defaultValue) override {
        const int64_t index = mDocument.find(key);
        if (index < 0) return defaultValue;
        const std::optional<int32_t> value = mDocument.int32At(index);
        if (!value) return mismatch("getInt32", key, index, "a 32-bit integer", defaultValue);
        return *value;
    }

    float getFloat32(const std::string& key, float defaultValue) override {
        const int64_t index = mDocument.find(key);
        if (index < 0) return defaultValue;
        const std::optional<float> value = mDocument.float32At(index);
        if (!value) return mismatch("getFloat32", key, index, "a float", defaultValue);
        return *value;
    }

    std::string getStr(const std::string& key, const std::string& defaultValue) override {
        const int64_t index = mDocument.find(key);
        if (index < 0) return defaultValue;
        return std::string(mDocument.valueOf(mDocument.keys[index]));
    }

    const std::string& source() const override { return mDocument.source; }
    size_t keyCount() const override { return mDocument.keys.size(); }
    KeyView key(size_t index) const override { return mDocument.viewOf(index); }
    std::optional<KeyView> find(std::string_view key) const override {
        const int64_t index = mDocument.find(key);
        if (index < 0) return std::nullopt;
        return mDocument.viewOf(static_cast<size_t>(index));
    }
    const std::vector<SectionView>& sections() const override { return mDocument.sections; }
    std::optional<int32_t> int32Of(const KeyView& key) const override {
        return mDocument.int32At(key.index);
    }
    std::optional<float> float32Of(const KeyView& key) const override {
        return mDocument.float32At(key.index);
    }

private:
    // Names the source: a process may read several files, and a tool compares two.
    template <typename T>
    T mismatch(const char* function, const std::string& key, int64_t index, const char* type,
               T defaultValue) const {
        const std::string value(mDocument.valueOf(mDocument.keys[index]));
        log(ANDROID_LOG_WARN, kTag, "[%s] %s: %s holds \"%s\", not %s: returning the default",
            function, mDocument.source.c_str(), key.c_str(), value.c_str(), type);
        return defaultValue;
    }

    const Document mDocument;  // never modified after construction but for the number cache
};

const IniProvider* asIni(const ProviderHandle& provider) {
    return dynamic_cast<const IniProvider*>(provider.get());
}

// What one parse collects. inih reads lines through reader() below, so `line` is the number of
// the line inih is working on when it calls handler().
struct ParseState {
    ParseState(Document& target, bool keepGoing)
        : document(target), text(*target.text), sourceName(target.source), tolerant(keepGoing) {}

    Document& document;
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
    // The current line: where it starts in `text`, and inih's copy of it, into which the names
    // and values handed to handler() point.
    size_t lineOffset = 0;
    const char* lineBuffer = nullptr;
    size_t lineLength = 0;  // without its line end
    uint32_t keySection = 0;
    std::vector<uint32_t> hashes;  // of each key, for Document::index
    std::vector<LoadProblem> problems;

    std::string_view lineText() const {
        return lineBuffer == nullptr ? std::string_view() : std::string_view(lineBuffer, lineLength);
    }

    void fail(std::string reason, LoadProblem::Kind kind = LoadProblem::Kind::kSyntax,
              int firstLine = 0) {
        lineTaken = true;
        if (tolerant) {
            problems.push_back({line, kind, std::move(reason), firstLine});
            return;
        }
        if (errorLine != 0) return;  // inih goes on after an error; the first one is reported
        errorLine = line;
        errorReason = std::move(reason);
    }

    // Where `part` (a name or a value inih handed over) is in the text, or else in the document's
    // own store: inih hands over a repeated name from a copy of its own.
    uint32_t offsetOf(const char* part, size_t length) {
        if (lineBuffer != nullptr && part >= lineBuffer &&
            part + length <= lineBuffer + lineLength) {
            return static_cast<uint32_t>(lineOffset + static_cast<size_t>(part - lineBuffer));
        }
        const size_t at = document.extra.size();
        document.extra.append(part, length);
        return static_cast<uint32_t>(at) | kInExtra;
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
    std::string_view line = state->lineText();
    if (state->line == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!isBlankOrComment(line))
        state->problems.push_back({state->line, LoadProblem::Kind::kSyntax, kCannotParse});
}

// Records a "[section]" line with its number. inih opens a section on a line that starts, after
// blanks, with '[' and names it up to the first ']'; on the first line a UTF-8 byte-order mark
// comes first. An indented '[' line after a key would be a continuation instead, but that one
// fails the load as a repeated key, and so does a '[' line inih cannot parse: in a source that
// loads, every such line opened a section.
void noteSection(ParseState* state) {
    std::string_view line(state->text.data() + state->lineOffset, state->lineLength);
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
    state->document.sections.push_back({line.substr(1, close - 1), state->line});
}

// An fgets-like reader over the text. inih would silently cut a line that does not fit its
// buffer (`size`, which must leave room for "\r\n" and the terminator) and a NUL would silently
// end one; both stop the parse as errors instead, or in a tolerant parse are reported and
// handed to inih as a blank line.
char* reader(char* buffer, int size, void* stream) {
    auto* state = static_cast<ParseState*>(stream);
    judgeLine(state);
    const std::string& text = state->text;
    state->lineBuffer = nullptr;
    if (state->offset >= text.size()) return nullptr;
    const char* const start = text.data() + state->offset;
    const size_t newline = text.find('\n', state->offset);
    const size_t length =
        newline == std::string::npos ? text.size() - state->offset : newline - state->offset + 1;
    ++state->line;
    state->lineTaken = false;

    size_t contentLength = length;
    if (contentLength > 0 && start[contentLength - 1] == '\n') --contentLength;
    if (contentLength > 0 && start[contentLength - 1] == '\r') --contentLength;
    const size_t maxContent = size > 3 ? static_cast<size_t>(size) - 3 : 0;
    std::string why;
    if (contentLength > maxContent) {
        why = "line longer than " + std::to_string(maxContent) + " characters";
    } else if (std::memchr(start, '\0', length) != nullptr) {
        why = "NUL character in line";
    }
    if (!why.empty()) {
        state->fail(std::move(why));
        if (!state->tolerant) return nullptr;
        state->offset += length;
        std::memcpy(buffer, "\n", 2);
        return buffer;
    }
    std::memcpy(buffer, start, length);
    buffer[length] = '\0';
    state->lineOffset = state->offset;
    state->lineBuffer = buffer;
    state->lineLength = contentLength;
    state->offset += length;
    noteSection(state);
    return buffer;
}

int handler(void* user, const char* section, const char* name, const char* value) {
    auto* state = static_cast<ParseState*>(user);
    state->lineTaken = true;
    // In a tolerant parse a refused key is reported and left out, and inih goes on.
    const int refused = state->tolerant ? 1 : 0;
    const size_t sectionLength = std::strlen(section);
    if (sectionLength > kMaxSectionLength) {
        state->fail("section name longer than " + std::to_string(kMaxSectionLength) + " characters");
        return refused;
    }
    if (value == nullptr) {
        state->fail(std::string("no value for ") + name);
        return refused;
    }
    Document& document = state->document;
    const std::string_view sectionName(section, sectionLength);
    if (document.keySections[state->keySection] != sectionName) {
        // inih moved on to the section whose line noteSection() has just recorded.
        if (!document.sections.empty() && document.sections.back().name == sectionName) {
            document.keySections.push_back(document.sections.back().name);
        } else {
            document.keySections.push_back(document.otherSections.emplace_back(sectionName));
        }
        state->keySection = static_cast<uint32_t>(document.keySections.size() - 1);
    }
    const size_t nameLength = std::strlen(name);
    const size_t valueLength = std::strlen(value);
    // Indexed once the whole text is read (a key given twice is found then).
    document.keys.push_back({state->keySection, state->offsetOf(name, nameLength),
                             state->offsetOf(value, valueLength), static_cast<uint16_t>(nameLength),
                             static_cast<uint16_t>(valueLength), state->line});
    state->hashes.push_back(Document::hashOf(sectionName, std::string_view(name, nameLength)));
    return 1;
}

// Indexes the keys the parse collected. A key given again (an indented continuation line
// counts as one) is refused as handler() refuses a line: reported, and left out.
void indexKeys(ParseState& state) {
    Document& document = state.document;
    std::vector<std::pair<uint32_t, uint32_t>> repeated;
    document.index(state.hashes, repeated);
    state.hashes = {};
    if (repeated.empty()) return;
    std::vector<bool> dropped(document.keys.size(), false);
    for (const auto& [index, earlier] : repeated) {
        const Key& key = document.keys[index];
        const std::string message = "key " + std::string(document.sectionOf(key)) + "." +
                                    std::string(document.nameOf(key)) + " given twice";
        if (state.tolerant) {
            state.problems.push_back(
                {key.line, LoadProblem::Kind::kRepeatedKey, message, document.keys[earlier].line});
        } else if (state.errorLine == 0 || key.line < state.errorLine) {
            state.errorLine = key.line;
            state.errorReason = message;
        }
        dropped[index] = true;
    }
    std::vector<uint32_t> hashes;
    size_t kept = 0;
    for (size_t i = 0; i < document.keys.size(); ++i) {
        if (dropped[i]) continue;
        document.keys[kept++] = document.keys[i];
        hashes.push_back(Document::hashOf(document.sectionOf(document.keys[i]),
                                          document.nameOf(document.keys[i])));
    }
    document.keys.resize(kept);
    repeated.clear();
    document.index(hashes, repeated);  // none repeats now
}

ProviderHandle failed(const char* function, const std::string& sourceName, int line,
                      const std::string& reason, std::string* error) {
    std::string message = sourceName + ":" + std::to_string(line) + ": " + reason;
    log(ANDROID_LOG_ERROR, kTag, "[%s] %s", function, message.c_str());
    if (error != nullptr) *error = std::move(message);
    return nullptr;
}

ProviderHandle parse(const char* function, std::string text, const std::string& sourceName,
                     std::string* error, std::vector<LoadProblem>* problems = nullptr) {
    // Offsets into the text are 32-bit, and flagged when they point into the document's store.
    if (text.size() >= kInExtra) {
        return failed(function, sourceName, 0, "text larger than 2 GiB", error);
    }
    Document document;
    document.source = sourceName;
    document.text = std::make_unique<std::string>(std::move(text));
    document.keySections.emplace_back();  // keys before any section
    // A key per line at most: counted first (a fast scan), the keys and their index are sized
    // once and never moved while the file is read.
    const std::string& all = *document.text;
    const size_t lines = static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
    document.keys.reserve(lines);
    ParseState state(document, problems != nullptr);
    state.hashes.reserve(lines);
    // inih trims with isspace(): in the "C" locale it reads a file as a device does, whatever
    // the program's locale.
    const int result = [&] {
        const zevcam::detail::ScopedCLocale cLocale;
        return ini_parse_stream(&reader, &state, &handler, &state);
    }();
    if (result == -2) return failed(function, sourceName, state.line, "out of memory", error);
    indexKeys(state);
    const auto finish = [&document] {
        static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                          sizeof(std::atomic<uint64_t>) == sizeof(uint64_t),
                      "a zeroed word is an atomic holding 0");
        document.numbers.reset(static_cast<std::atomic<uint64_t>*>(
            std::calloc(std::max<size_t>(1, document.keys.size()), sizeof(uint64_t))));
        return std::make_shared<IniProvider>(std::move(document));
    };
    if (problems != nullptr) {
        // inih's own verdicts were judged line by line; the lines ours refused come first.
        std::stable_sort(state.problems.begin(), state.problems.end(),
                         [](const LoadProblem& a, const LoadProblem& b) { return a.line < b.line; });
        *problems = std::move(state.problems);
        return finish();
    }
    // inih reports the first line it found fault with, which may come before one of ours.
    if (state.errorLine != 0 && (result <= 0 || result >= state.errorLine)) {
        return failed(function, sourceName, state.errorLine, state.errorReason, error);
    }
    if (result > 0) return failed(function, sourceName, result, kCannotParse, error);
    if (error != nullptr) error->clear();
    return finish();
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
    return parse("loadFile", std::move(text), path, error);
}

ProviderHandle loadString(const std::string& text, const std::string& sourceName,
                          std::string* error) {
    return parse("loadString", text, sourceName, error);
}

ProviderHandle loadStringTolerant(const std::string& text, const std::string& sourceName,
                                  std::vector<LoadProblem>& problems) {
    return parse("loadStringTolerant", text, sourceName, nullptr, &problems);
}

ProviderHandle loadStringTolerant(std::string&& text, const std::string& sourceName,
                                  std::vector<LoadProblem>& problems) {
    return parse("loadStringTolerant", std::move(text), sourceName, nullptr, &problems);
}

const Records* recordsOf(const ProviderHandle& provider) {
    return asIni(provider);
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
    const int64_t index = document.find(key);
    if (index < 0) return std::nullopt;
    return Origin{document.source, document.keys[index].line};
}

std::optional<KeyRecord> recordOf(const ProviderHandle& provider, const std::string& key) {
    const IniProvider* ini = asIni(provider);
    if (ini == nullptr) return std::nullopt;
    const Document& document = ini->document();
    const int64_t index = document.find(key);
    if (index < 0) return std::nullopt;
    return document.recordOf(static_cast<size_t>(index));
}

std::vector<KeyRecord> keysOf(const ProviderHandle& provider) {
    const IniProvider* ini = asIni(provider);
    std::vector<KeyRecord> keys;
    if (ini == nullptr) return keys;
    const Document& document = ini->document();
    keys.reserve(document.keys.size());
    for (size_t index = 0; index < document.keys.size(); ++index) {
        keys.push_back(document.recordOf(index));
    }
    return keys;
}

std::vector<SectionRecord> sectionsOf(const ProviderHandle& provider) {
    const IniProvider* ini = asIni(provider);
    std::vector<SectionRecord> sections;
    if (ini == nullptr) return sections;
    for (const SectionView& section : ini->document().sections) {
        sections.push_back({std::string(section.name), {ini->document().source, section.line}});
    }
    return sections;
}

}  // namespace zevcfg::ini
