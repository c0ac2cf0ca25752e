#include "net/json/JSONTextParser.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/Utf8Scan.h"
#include "json/GatherStack.h"

namespace net {
namespace {

using foundation::Value;

// The C library's white space: space, tab, line feed, vertical tab, form feed, carriage return.
constexpr std::array<bool, 256> kWhitespace = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
    return table;
}();

// Bytes that end a run of plain string content: the quote, the backslash and the control bytes.
constexpr std::array<bool, 256> kStringStop = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bit 7 set in the bytes of word that are a stop byte or belong to a multi-byte character; only
// the lowest set bit is exact (see bytesEqualTo), which is the one a scan needs.
uint64_t specialBytes(uint64_t word) {
    const uint64_t control = (word - kLowBits * 0x20) & ~word & kHighBits;   // a byte below 0x20
    return (word & kHighBits) | control | bytesEqualTo(word, '"') | bytesEqualTo(word, '\\');
}
static_assert(std::endian::native == std::endian::little, "the first byte of a loaded word is its lowest");

std::string hexByte(const char* format, unsigned value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The first stop byte at or after p (or end), passing over well-formed UTF-8; null when an
// ill-formed sequence comes first.
inline const char* skipPlainRun(const char* p, const char* end) {
    while (p < end) {
        if (end - p >= 8) {
            const uint64_t special = specialBytes(loadWord(p));
            if (special == 0) {
                p += 8;
                continue;
            }
            p += std::countr_zero(special) / 8;   // straight to the first byte that is not plain
        }
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            if (kStringStop[byte]) return p;
            ++p;
            continue;
        }
        const size_t length = utf8SequenceLength(p, end);
        if (length == 0) return nullptr;
        p += length;
    }
    return p;
}

// Whether a and b, both n bytes long, hold the same bytes. Keys are mostly short: up to 16 bytes
// they are compared in a few loads that stay within them, without a call.
bool sameBytes(const char* a, const char* b, size_t n) {
    const auto load4 = [](const char* p) {
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return loadWord(a) == loadWord(b) && loadWord(a + n - 8) == loadWord(b + n - 8);
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

// The keys read lately, so that a key which comes again (every dictionary of a list has the same
// ones) shares the text read the first time instead of adding its bytes again. A slot is chosen
// by the key's length and three of its bytes (single loads: a word put together from fewer bytes
// stalls the load that reads it back); a key that meets another in its slot takes the slot over.
class KeyCache {
public:
    foundation::ValueText text(std::string_view key, foundation::ValueBlock& block) {
        Slot& slot = slots_[slotOf(key)];
        if (!slot.bytes.data() || slot.bytes.size() != key.size() || !sameBytes(slot.bytes.data(), key.data(), key.size())) {
            slot.text = block.add(key);
            slot.bytes = slot.text.view();
        }
        return block.share(slot.text);
    }
    void clear() {
        for (auto& slot : slots_) slot = Slot();
    }

private:
    static constexpr int kSlotBits = 8;

    // The text a key was read into, and its bytes there (null in a slot not used yet), so a key
    // is compared without looking up where its text lies.
    struct Slot {
        std::string_view bytes;
        foundation::ValueText text;
    };

    static size_t slotOf(std::string_view key) {
        const size_t n = key.size();
        const auto byteAt = [&](size_t i) { return uint64_t{static_cast<unsigned char>(key[i])}; };
        const uint64_t parts = n == 0 ? 0 : byteAt(0) | byteAt(n / 2) << 8 | byteAt(n - 1) << 16 | uint64_t{n} << 24;
        return static_cast<size_t>((parts * 0x9e3779b97f4a7c15u) >> (64 - kSlotBits));
    }

    std::array<Slot, size_t{1} << kSlotBits> slots_;
};

// A container made from the elements or members gathered for it, moved out of [first, last).
void assignGathered(foundation::ValueArray& made, Value* first, Value* last, foundation::ValueBlock* home) {
    made.assignItems(first, last, home);
}
void assignGathered(foundation::ValueDictionary& made, foundation::ValueDictionary::Member* first,
                    foundation::ValueDictionary::Member* last, foundation::ValueBlock* home) {
    made.assignMembers(first, last, home);
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The stacks of the containers being read (those open, and their elements and members), one set
// per thread, kept from parse to parse (with the text of an escaped string being decoded, and the
// keys read lately). The application makes a fresh parser for every reply: stacks grown afresh
// each time would ask the allocator for ever larger blocks, which it maps fresh from the system
// (a page fault per page touched) and hands back when freed. A parse leaves them empty; up to
// 4 MB of each is kept, a list of a quarter of a million elements, as a reply of many numbers or
// places needs (growing it again in every parse cost a fifth of such a parse); what a larger
// document grew them to is not kept.
struct JSONTextParser::Stacks {
    static constexpr size_t kKeptBytes = 4 << 20;
    using Member = foundation::ValueDictionary::Member;

    // A container being read: where its elements or members start on their stack.
    struct Open {
        size_t base;
        bool dictionary;
    };

    std::vector<Open> open;
    GatherStack<Value> items;
    GatherStack<Member> members;
    std::string unescaped;
    KeyCache keys;

    static Stacks& ofThisThread() {
        thread_local Stacks stacks;
        return stacks;
    }

    void release() {
        keys.clear();
        if (open.capacity() * sizeof(Open) > kKeptBytes) std::vector<Open>().swap(open);
        if (items.capacityBytes() > kKeptBytes) items.release();
        if (members.capacityBytes() > kKeptBytes) members.release();
        if (unescaped.capacity() > kKeptBytes) std::string().swap(unescaped);
    }
};

std::optional<Value> JSONTextParser::objectWithString(std::optional<std::string_view> text) {
    auto value = fragmentWithString(text);
    if (!value) return std::nullopt;
    if (!value->isDictionary() && !value->isArray()) {
        addErrorWithCode(kJSONFragment, "Valid fragment, but not JSON");
        return std::nullopt;
    }
    return value;
}

std::optional<Value> JSONTextParser::fragmentWithString(std::optional<std::string_view> text) {
    clearErrorTrace();
    if (!text) {
        addErrorWithCode(kJSONInput, "Input was 'nil'");
        return std::nullopt;
    }
    depth_ = 0;
    c_ = text->data();
    end_ = c_ + text->size();
    stacks_ = &Stacks::ofThisThread();
    block_ = foundation::ValueBlock::open(text->size());
    // The block goes to what was made in it however the parse ends.
    struct Finish {
        JSONTextParser& parser;
        ~Finish() {
            parser.stacks_->release();
            parser.block_->close();
            parser.block_ = nullptr;
        }
    };
    Value value;
    bool scanned = false;
    {
        Finish finish{*this};
        scanned = scanValue(value);
    }
    if (!scanned) return std::nullopt;
    skipWhitespace();
    if (c_ != end_) {
        addErrorWithCode(kJSONTrailingGarbage, "Garbage after JSON");
        return std::nullopt;
    }
    return value;
}

void JSONTextParser::skipWhitespace() {
    while (c_ < end_ && kWhitespace[static_cast<unsigned char>(*c_)]) ++c_;
}

// Reads a whole value. Containers are read without recursion: those open around the place being
// read are kept on the thread's stack of open containers, innermost last, so a deeply nested
// document costs no call, and no frame of the call stack, per level. Each step reads on until a
// container opens or closes, and says where reading goes on.
bool JSONTextParser::scanValue(Value& out) {
    Step step = scanDocumentStart(out);
    for (;;) {
        switch (step) {
        case Step::NextElement: step = scanElements(out); break;
        case Step::NextMember: step = scanMembers(out); break;
        case Step::Done: return true;
        case Step::Failed: return false;
        }
    }
}

inline JSONTextParser::Step JSONTextParser::scanDocumentStart(Value& out) {
    const std::optional<unsigned char> first = valueStart();
    if (!first) return Step::Failed;
    if (*first == '{' || *first == '[') return openContainer(*first == '{');
    return scanScalarInto(*first, [&](auto&& value) { out = Value(std::forward<decltype(value)>(value)); })
               ? Step::Done
               : Step::Failed;
}

// Skips to a value and passes its first byte; at the end of the text, fails (its error added).
inline std::optional<unsigned char> JSONTextParser::valueStart() {
    skipWhitespace();
    if (c_ == end_) {
        addErrorWithCode(kJSONEndOfInput, "Unexpected end of string");
        return std::nullopt;
    }
    return static_cast<unsigned char>(*c_++);
}

// Reads a scalar (a text, a boolean, null or a number) whose first byte, first, has been passed,
// and hands it to place, which makes it where it belongs. False, with the error, when it is none.
template <typename Place>
bool JSONTextParser::scanScalarInto(unsigned char first, Place&& place) {
    switch (first) {
    case '"': {
        foundation::ValueText text;
        if (!scanText(text)) return false;
        place(std::move(text));
        return true;
    }
    case 't':
        if (!scanLiteral("rue", "Expected 'true'")) return false;
        place(true);
        return true;
    case 'f':
        if (!scanLiteral("alse", "Expected 'false'")) return false;
        place(false);
        return true;
    case 'n':
        if (!scanLiteral("ull", "Expected 'null'")) return false;
        place(nullptr);
        return true;
    case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        --c_;
        return scanNumberInto(place);
    case '+':
        addErrorWithCode(kJSONNumber, "Leading + disallowed in number");
        return false;
    default:
        addErrorWithCode(kJSONParse, "Unrecognised leading character");
        return false;
    }
}

inline JSONTextParser::Step JSONTextParser::openContainer(bool dictionary) {
    if (!enterNesting()) return abandonOpenContainers();
    stacks_->open.push_back({dictionary ? stacks_->members.size() : stacks_->items.size(), dictionary});
    return dictionary ? Step::NextMember : Step::NextElement;
}

// Passes what may follow an element or a member: a comma before the next one (or none: the
// leniency kept), never before close, the end of the container. False on such a trailing comma.
inline bool JSONTextParser::passSeparator(char close) {
    skipWhitespace();
    if (peek() != ',') return true;
    ++c_;
    skipWhitespace();
    return peek() != static_cast<unsigned char>(close);
}

// Reads the elements of the innermost array up to its end, or up to an element that is a
// container, which is opened. The elements gather on the shared stack and move into an array of
// the exact size at the end, so no array grows element by element.
inline JSONTextParser::Step JSONTextParser::scanElements(Value& out) {
    GatherStack<Value>& items = stacks_->items;
    const auto push = [&](auto&& item) { items.emplace(std::forward<decltype(item)>(item)); };
    for (;;) {
        if (c_ == end_) return containerFailed(kJSONEndOfInput, "End of input while parsing array");
        skipWhitespace();
        if (peek() == ']') return closeInnermost<foundation::ValueArray>(items, out);
        const std::optional<unsigned char> first = valueStart();
        if (!first) return abandonOpenContainers();
        if (*first == '{' || *first == '[') return openContainer(*first == '{');
        if (!scanScalarInto(*first, push)) return abandonOpenContainers();
        if (!passSeparator(']')) return containerFailed(kJSONTrailingComma, "Trailing comma disallowed in array");
    }
}

// Reads the members of the innermost dictionary up to its end, or up to a member whose value is
// a container, which is opened. Each key is read straight into its member, which waits on the
// shared stack for its value (a null placeholder until then).
inline JSONTextParser::Step JSONTextParser::scanMembers(Value& out) {
    GatherStack<Stacks::Member>& members = stacks_->members;
    // Made where it belongs, over the null placeholder (which holds nothing to release).
    const auto place = [&](auto&& value) {
        Value* slot = &members.back().value;
        std::destroy_at(slot);
        std::construct_at(slot, std::forward<decltype(value)>(value));
    };
    for (;;) {
        if (c_ == end_) return containerFailed(kJSONEndOfInput, "End of input while parsing object");
        skipWhitespace();
        if (peek() == '}') return closeInnermost<foundation::ValueDictionary>(members, out);
        if (peek() != '"') return containerFailed(kJSONParse, "Object key string expected");
        ++c_;
        members.emplace();
        if (!scanKey(members.back().key)) return containerFailed(kJSONParse, "Object key string expected");
        skipWhitespace();
        if (peek() != ':') return containerFailed(kJSONParse, "Expected ':' separating key and value");
        ++c_;
        const std::optional<unsigned char> first = valueStart();
        if (!first) return abandonOpenContainers();
        if (*first == '{' || *first == '[') return openContainer(*first == '{');
        if (!scanScalarInto(*first, place)) return abandonOpenContainers();
        if (!passSeparator('}')) return containerFailed(kJSONTrailingComma, "Trailing comma disallowed in object");
    }
}

// Ends the innermost container at its closing byte: it is made, of the exact size, from what
// gathered on its stack, and put where it belongs (the newest member's value or a new element of
// the container around it, or the document), where reading goes on.
template <typename Container, typename Gathered>
JSONTextParser::Step JSONTextParser::closeInnermost(Gathered& gathered, Value& out) {
    ++c_;
    leaveNesting();
    const size_t base = stacks_->open.back().base;
    stacks_->open.pop_back();
    Container made;
    assignGathered(made, gathered.data() + base, gathered.data() + gathered.size(), block_);
    gathered.shrinkTo(base);
    if (stacks_->open.empty()) {
        out = Value(std::move(made));
        return Step::Done;
    }
    if (stacks_->open.back().dictionary) {
        Value* slot = &stacks_->members.back().value;   // the null placeholder: nothing to release
        std::destroy_at(slot);
        std::construct_at(slot, std::move(made));
        if (!passSeparator('}')) return containerFailed(kJSONTrailingComma, "Trailing comma disallowed in object");
        return Step::NextMember;
    }
    stacks_->items.emplace(std::move(made));
    if (!passSeparator(']')) return containerFailed(kJSONTrailingComma, "Trailing comma disallowed in array");
    return Step::NextElement;
}

// The innermost container fails for a fault of its own: it says why, then those around it fail
// as around a value that failed.
JSONTextParser::Step JSONTextParser::containerFailed(int code, const char* description) {
    dropInnermostContainer();
    addErrorWithCode(code, description);
    return abandonOpenContainers();
}

// A value failed, its error said why: each container open around it, innermost first, adds why
// it failed in turn.
JSONTextParser::Step JSONTextParser::abandonOpenContainers() {
    while (!stacks_->open.empty()) {
        if (!stacks_->open.back().dictionary) {
            dropInnermostContainer();
            addErrorWithCode(kJSONParse, "Expected value while parsing array");
            continue;
        }
        std::string description = "Object value expected for key: " + std::string(stacks_->members.back().key.view());
        dropInnermostContainer();
        addErrorWithCode(kJSONParse, std::move(description));
    }
    return Step::Failed;
}

// Closes the innermost container without making it, letting go of what it gathered.
void JSONTextParser::dropInnermostContainer() {
    const Stacks::Open innermost = stacks_->open.back();
    stacks_->open.pop_back();
    if (innermost.dictionary) stacks_->members.shrinkTo(innermost.base);
    else stacks_->items.shrinkTo(innermost.base);
}

bool JSONTextParser::scanLiteral(std::string_view rest, const char* description) {
    if (static_cast<size_t>(end_ - c_) < rest.size() || std::string_view(c_, rest.size()) != rest) {
        addErrorWithCode(kJSONParse, description);
        return false;
    }
    c_ += rest.size();
    return true;
}

// The bytes of a text whose opening quote has been read, up to its closing quote, which is
// passed: in the input itself when the text has no escapes, else decoded into the thread's
// scratch text (valid until the next text is read).
inline std::optional<std::string_view> JSONTextParser::scanTextBytes() {
    const char* start = c_;
    const char* runEnd = skipPlainRun(c_, end_);
    if (runEnd && runEnd < end_ && *runEnd == '"') {
        c_ = runEnd + 1;
        return std::string_view(start, static_cast<size_t>(runEnd - start));
    }
    std::string& decoded = stacks_->unescaped;
    decoded.clear();
    if (runEnd) {
        decoded.assign(start, runEnd);
        c_ = runEnd;
    }
    if (!scanRestOfString(decoded)) return std::nullopt;
    return std::string_view(decoded);
}

bool JSONTextParser::scanText(foundation::ValueText& out) {
    const std::optional<std::string_view> bytes = scanTextBytes();
    if (!bytes) return false;
    out = block_->add(*bytes);
    return true;
}

bool JSONTextParser::scanKey(foundation::ValueText& out) {
    const std::optional<std::string_view> bytes = scanTextBytes();
    if (!bytes) return false;
    out = stacks_->keys.text(*bytes, *block_);
    return true;
}

bool JSONTextParser::scanRestOfString(std::string& out) {
    for (;;) {
        // Take the longest run without a stop byte in one piece, checking its UTF-8 on the way.
        const char* runEnd = skipPlainRun(c_, end_);
        if (!runEnd) {
            addErrorWithCode(kJSONUnicode, "Invalid UTF-8 sequence in string");
            return false;
        }
        out.append(c_, static_cast<size_t>(runEnd - c_));
        c_ = runEnd;

        const unsigned char stop = peek();
        if (stop == '"') {
            ++c_;
            return true;
        }
        if (stop != '\\') {
            addErrorWithCode(kJSONControlCharacter, hexByte("Unescaped control character '0x%x'", stop));
            return false;
        }
        ++c_;
        if (!scanEscape(out)) return false;
        if (c_ == end_) {
            addErrorWithCode(kJSONEndOfInput, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

bool JSONTextParser::scanEscape(std::string& out) {
    const unsigned char selector = peek();
    if (c_ < end_) ++c_;
    switch (selector) {
    case '"': case '\\': case '/': out.push_back(static_cast<char>(selector)); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u':
        if (scanUnicodeChar(out)) return true;
        addErrorWithCode(kJSONUnicode, "Broken unicode character");
        return false;
    default:
        addErrorWithCode(kJSONEscape, hexByte("Illegal escape sequence '0x%x'", selector));
        return false;
    }
}

bool JSONTextParser::scanUnicodeChar(std::string& out) {
    uint32_t high = 0;
    if (!scanHexQuad(high)) {
        addErrorWithCode(kJSONUnicode, "Missing hex quad");
        return false;
    }
    if (high >= 0xdc00 && high < 0xe000) {
        addErrorWithCode(kJSONUnicode, "Invalid high character in surrogate pair");
        return false;
    }
    if (high >= 0xd800 && high < 0xdc00) {
        uint32_t low = 0;
        const bool escaped = end_ - c_ >= 2 && c_[0] == '\\' && c_[1] == 'u';
        if (escaped) c_ += 2;
        if (!escaped || !scanHexQuad(low)) {
            addErrorWithCode(kJSONUnicode, "Missing low character in surrogate pair");
            return false;
        }
        if (low < 0xdc00 || low >= 0xe000) {
            addErrorWithCode(kJSONUnicode, "Invalid low surrogate char");
            return false;
        }
        high = 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
    }
    appendUtf8(out, high);
    return true;
}

bool JSONTextParser::scanHexQuad(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(peek());
        if (c_ < end_) ++c_;
        if (digit < 0) {
            addErrorWithCode(kJSONUnicode, "Missing hex digit in quad");
            return false;
        }
        out = out * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// Reads a number and hands it to place. The digits are added up on the way; a number of at most
// 19 digits is made from them directly (kept as its exact decimal value), a longer one goes
// through the general text conversion. The cursor is kept in a local while scanning: the
// parser's own field would be written back on every digit.
template <typename Place>
bool JSONTextParser::scanNumberInto(Place&& place) {
    const char* p = c_;
    const char* const end = end_;
    const char* const start = p;
    const auto digitAt = [end](const char* at) { return at < end && isDigit(static_cast<unsigned char>(*at)); };
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    uint64_t magnitude = 0;
    // Digits are counted by where they start and end, not one by one.
    const auto takeDigits = [&] {
        for (; digitAt(p); ++p) magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    };
    const char* const integerStart = p;
    if (p < end && *p == '0') {
        ++p;
        if (digitAt(p)) return numberError(p, "Leading 0 disallowed in number");
    } else if (!digitAt(p)) {
        return numberError(p, "No digits after initial minus");
    } else {
        takeDigits();
    }
    const auto integerDigits = static_cast<size_t>(p - integerStart);
    size_t fractionDigits = 0;
    if (p < end && *p == '.') {
        ++p;
        if (!digitAt(p)) return numberError(p, "No digits after decimal point");
        const char* const fractionStart = p;
        takeDigits();
        fractionDigits = static_cast<size_t>(p - fractionStart);
    }
    const size_t digits = integerDigits + fractionDigits;
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool exponentNegative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        if (!digitAt(p)) return numberError(p, "No digits after exponent");
        for (; digitAt(p); ++p)   // saturates: anything this large is out of range anyway
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        if (exponentNegative) exponent = -exponent;
    }
    c_ = p;
    // Two ways apart, so that a short number's decimal stays in registers: one result for both
    // would be made in memory, where the long way's call leaves it.
    constexpr const char* kNoDecimal = "Failed creating decimal instance";
    if (digits <= 19) {
        const std::optional<foundation::Decimal> decimal =
            foundation::Decimal::fromParts(negative, magnitude, exponent - static_cast<long long>(fractionDigits));
        if (!decimal) return numberError(p, kNoDecimal);
        place(*decimal);
        return true;
    }
    const std::optional<foundation::Decimal> decimal =
        foundation::Decimal::parse(std::string_view(start, static_cast<size_t>(p - start)));
    if (!decimal) return numberError(p, kNoDecimal);
    place(*decimal);
    return true;
}

bool JSONTextParser::numberError(const char* at, const char* description) {
    c_ = at;
    addErrorWithCode(kJSONNumber, description);
    return false;
}

}  // namespace net
