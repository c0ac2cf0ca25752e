/*
 * Implements a dynamically typed 16-byte value (null, boolean, integer, decimal, double, string,
 * array, dictionary) with platform-style conversions between kinds and equality that compares
 * numbers by value. Arrays and dictionaries each own one block of elements, taken from the block
 * pool or from a ValueBlock that holds it. Dictionaries keep insertion order and add an
 * open-addressing index after the members once their capacity reaches kIndexedFrom; smaller ones
 * scan their members. Clearing a container goes through freeTree, which walks nested blocks
 * without recursion and passes texts and ValueBlock holds to one BlockRelease.
 */
#include "foundation/Value.h"

#include "BlockRelease.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace foundation {

static_assert(sizeof(Value) == 16, "a reply is mostly values: their size is its size");

namespace {

// Accessors return these by reference for a missing key, an index out of range or a value of
// another kind, so those lookups never allocate.
const Value kNull;
const ValueArray kEmptyArray;
const ValueDictionary kEmptyDictionary;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The leading integer of a text, as the platform's intValue reads it: white space,
// an optional sign, digits; anything after is ignored; saturates.
int64_t leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // This tests magnitude * 10 + digit > UINT64_MAX without computing it, so the accumulator
        // itself never wraps.
        if (magnitude > (UINT64_MAX - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // The negative range reaches 2^63, one past INT64_MAX. Negating that magnitude as int64
        // would overflow, so it maps straight to INT64_MIN. Traces: "  +42abc" gives 42,
        // "-9223372036854775808" gives INT64_MIN, "99999999999999999999" gives INT64_MAX.
        if (overflow || magnitude > uint64_t(INT64_MAX) + 1) return INT64_MIN;
        return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    }
    if (overflow || magnitude > uint64_t(INT64_MAX)) return INT64_MAX;
    return static_cast<int64_t>(magnitude);
}

// The leading decimal number of a text, locale-independent.
double leadingDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // std::from_chars takes no leading '+' and skips no white space, so both are handled here; a
    // '-' is left for from_chars.
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0;
    const char* begin = text.data() + i;
    const auto result = std::from_chars(begin, text.data() + text.size(), v);
    if (result.ec == std::errc::result_out_of_range) {
        // On result_out_of_range, the sign character at begin picks which infinity is returned.
        return (begin[0] == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
    }
    // Any other failure, such as no digits, gives 0: "  3.5kg" gives 3.5 and "abc" gives 0.
    return result.ec == std::errc() ? v : 0.0;
}

int64_t saturatingFromDouble(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 - 1 is not representable as a double and rounds to 2^63, so anything at or above 2^63
    // saturates here. Converting such a value with the cast below would be undefined.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

std::string doubleText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, d);  // shortest round-trip form
    return std::string(buf, result.ptr);
}

void quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Only quotes and backslashes are escaped; every other byte, control characters included,
        // is copied as it is.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Strings inside containers are quoted, while other elements use description. This recurses once
// per nesting level, unlike freeTree.
void describe(std::string& out, const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : v.items()) {
            if (!first) out += ',';
            first = false;
            if (item.isString()) quoted(out, item.stringView());
            else describe(out, item);
        }
        out += ']';
        return;
    }
    case Value::Kind::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.members().memberList()) {
            if (!first) out += ',';
            first = false;
            quoted(out, key.view());
            out += ':';
            if (member.isString()) quoted(out, member.stringView());
            else describe(out, member);
        }
        out += '}';
        return;
    }
    default:
        out += v.description();
    }
}

int compareNumbers(const Value& a, const Value& b) {
    using K = Value::Kind;
    // If either side is a double, both are compared as doubles. Otherwise both are compared as
    // Decimal, so integer 1 equals decimal 1.0 and boolean true equals 1.
    if (a.kind() == K::Double || b.kind() == K::Double) {
        const double x = a.doubleValue(), y = b.doubleValue();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compare(a.decimalValue(), b.decimalValue());
}

using Member = ValueDictionary::Member;

// The index has at least twice as many slots as capacity, rounded up to a power of two so a mask
// can stand in for a modulo; capacity 12 gives 32 slots, keeping the table at most half full.
size_t indexSlots(size_t capacity) { return std::bit_ceil(capacity * 2); }
size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Keys of one dictionary often share a length; the first byte tells most of them apart without
// a call to compare the rest.
bool sameKey(std::string_view a, std::string_view b) {
    // b.empty() is tested before a[0] is read, and equal sizes make that test cover a as well.
    return a.size() == b.size() && (b.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), b.size()) == 0));
}

// One bit of 64 for a key, from its length and its first and last bytes: a small dictionary's
// keys set a few bits, and a key whose bit is not set yet is not among them.
uint64_t keyBit(std::string_view key) {
    const size_t n = key.size();
    const uint64_t parts =
        n == 0 ? 0 : uint64_t{static_cast<unsigned char>(key[0])} | uint64_t{static_cast<unsigned char>(key[n - 1])} << 8 | uint64_t{n} << 16;
    // The product keeps its top 6 bits, a number from 0 to 63 that picks the bit. Equal keys
    // always pick the same bit, but different keys may too. An empty key uses parts 0 and so bit
    // 0.
    return uint64_t{1} << ((parts * 0x9e3779b97f4a7c15u) >> 58);
}

}  // namespace

namespace {

// Storage for a block of elements: in home, which it then holds, or from the block pool.
void* storageFor(size_t bytes, ValueBlock* home) { return home ? home->allocateHeld(bytes) : block_pool::allocate(bytes); }

void giveBack(value_storage::Head* block, size_t bytes) noexcept {
    // A block held by a ValueBlock is not given back to the pool; release is called on that
    // ValueBlock instead.
    if (block->home) block->home->release();
    else block_pool::deallocate(block, bytes);
}

}  // namespace

// Lets go of what a value holds, its texts through release.
void Value::destroyInto(BlockRelease& release) noexcept {
    // Strings are deferred to the shared release; other kinds that holdsStorage reports go through
    // destroy; the rest hold nothing.
    if (kind_ == Kind::String) release.add(u_.text);
    else if (holdsStorage()) destroy();
}

// Frees the block of an array or a dictionary (kind) and everything below it. A reply may nest
// hundreds deep (the parser takes 512 levels): freed by a call per level, each level would cost a
// frame and a return the processor fails to predict, and a tree deeper still the stack. So the
// walk keeps no stack: it takes each block's elements from the last, and when it goes down into
// one that is a container it leaves the way back up (the block it came from) in that element's
// slot, which nothing reads any more. The texts, and the holds on the blocks of parsed documents,
// go through one release for the whole tree.
void Value::freeTree(Kind kind, value_storage::Head* block) noexcept {
    using Head = value_storage::Head;
    const auto elementAt = [](Kind kind, Head* block, uint32_t at) -> Value& {
        if (kind == Kind::Array) return static_cast<ValueArray::Block*>(block)->items()[at];
        // Only a dictionary member's value can lead further down; its key is let go of separately.
        return static_cast<ValueDictionary::Block*>(block)->members()[at].value;
    };
    const auto blockOf = [](const Value& value) -> Head* {
        if (value.kind_ == Kind::Array) return value.u_.items.block_;
        if (value.kind_ == Kind::Dictionary) return value.u_.members.block_;
        return nullptr;
    };
    // Makes value the container of kind over block (null at the top), without letting go of
    // what it held.
    const auto pointAt = [](Value& value, Kind kind, Head* block) {
        // The element's old block pointer is overwritten without being freed, because the caller
        // has already read it into a local.
        value.kind_ = kind;
        if (kind == Kind::Array) value.u_.items.block_ = static_cast<ValueArray::Block*>(block);
        if (kind == Kind::Dictionary) value.u_.members.block_ = static_cast<ValueDictionary::Block*>(block);
    };
    BlockRelease release;
    // Lets go of the elements of block from the last down to one that is a container (its key
    // let go of too), which stays, last; false when none is left.
    const auto releaseDownToContainer = [&](Kind kind, Head* block) {
        uint32_t size = block->size;
        if (kind == Kind::Array) {
            Value* items = static_cast<ValueArray::Block*>(block)->items();
            // The scan stops at a trailing container, which stays counted in size.
            for (; size > 0 && !blockOf(items[size - 1]); --size) items[size - 1].destroyInto(release);
        } else {
            ValueDictionary::Member* members = static_cast<ValueDictionary::Block*>(block)->members();
            for (; size > 0; --size) {
                // The key is let go of even for the container member that stays. When the walk
                // returns, that member is popped by decrementing size alone, so its key is not
                // released twice.
                release.add(members[size - 1].key);
                if (blockOf(members[size - 1].value)) break;
                members[size - 1].value.destroyInto(release);
            }
        }
        // Shrinking size keeps released elements from being visited again when the walk comes back
        // up to this block.
        block->size = size;
        return size > 0;
    };
    Kind upKind = Kind::Null;
    Head* up = nullptr;   // the block above, whose last element leads back further up
    for (;;) {
        if (releaseDownToContainer(kind, block)) {
            Value& element = elementAt(kind, block, block->size - 1);
            Head* below = blockOf(element);
            const Kind belowKind = element.kind_;
            // The element now stores the way up (Null and null at the top). For [1,[2]]: [2] is
            // last, so it gets Null and the walk goes into [2], releases 2 and frees that block.
            // Back in the outer block, element 1 is popped and found Null, so 1 is released, the
            // outer block is freed and the walk returns.
            pointAt(element, upKind, up);
            upKind = std::exchange(kind, belowKind);
            up = std::exchange(block, below);
            continue;
        }
        // A block held by a ValueBlock is not freed here; the hold joins the release with the
        // texts.
        if (block->home) release.add(block->home);
        else if (kind == Kind::Array) ValueArray::freeBlock(static_cast<ValueArray::Block*>(block));
        else ValueDictionary::freeBlock(static_cast<ValueDictionary::Block*>(block));
        if (!up) return;
        block = up;
        kind = upKind;
        // This element now points up at a block owned higher in the tree. It is popped without
        // being destroyed, because destroying it would free that block.
        Value& way = elementAt(kind, block, --block->size);
        upKind = way.kind_;
        up = blockOf(way);
    }
}

// ValueArray

ValueArray::Block* ValueArray::newBlock(size_t capacity, ValueBlock* home) {
    // Size and capacity are stored in 32 bits.
    if (capacity > UINT32_MAX) throw std::length_error("ValueArray");
    void* storage = storageFor(sizeof(Block) + capacity * sizeof(Value), home);
    return new (storage) Block{{0, static_cast<uint32_t>(capacity), home}};
}

// The byte count is recomputed from capacity in the same way as newBlock, so the pool gets back
// the size it gave out.
void ValueArray::freeBlock(Block* block) noexcept { giveBack(block, sizeof(Block) + block->capacity * sizeof(Value)); }

ValueArray::ValueArray(std::initializer_list<Value> items) {
    reserve(items.size());
    for (const Value& item : items) push_back(item);
}

ValueArray::ValueArray(const ValueArray& other) {
    if (other.empty()) return;
    block_ = newBlock(other.size());
    // size counts only the items constructed so far, so if a copy throws, clear frees exactly
    // those and the block.
    try {
        for (const Value& item : other) {
            new (&block_->items()[block_->size]) Value(item);
            ++block_->size;
        }
    } catch (...) {
        clear();
        throw;
    }
}

ValueArray& ValueArray::operator=(const ValueArray& other) {
    // The copy is made before anything is let go, so assigning from a value nested inside this
    // array works, and a throwing copy leaves this unchanged.
    if (this != &other) *this = ValueArray(other);
    return *this;
}

ValueArray& ValueArray::operator=(ValueArray&& other) noexcept {
    if (this != &other) {
        clear();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

void ValueArray::clear() {
    // block_ is nulled before the walk, so the array is already empty if the walk reaches it
    // again.
    if (block_) Value::freeTree(Value::Kind::Array, std::exchange(block_, nullptr));
}

void ValueArray::reserve(size_t n) {
    // reserve never shrinks, and it returns early when capacity is already enough.
    if (n <= (block_ ? block_->capacity : 0)) return;
    Block* grown = newBlock(n);
    if (block_) {
        Value* from = block_->items();
        for (uint32_t i = 0; i < block_->size; ++i) {
            new (&grown->items()[i]) Value(std::move(from[i]));
            // Moved-from elements are destroyed here because freeBlock only returns raw storage.
            from[i].~Value();
        }
        grown->size = block_->size;
        // The grown block never has a home, so reserving moves a block held by a ValueBlock onto
        // the pool.
        freeBlock(block_);
    }
    block_ = grown;
}

void ValueArray::push_back(const Value& item) { push_back(Value(item)); }

void ValueArray::push_back(Value&& item) {
    if (!block_ || block_->size == block_->capacity) {
        // Capacity starts at 4 and doubles: 4, 8, 16 and so on.
        growAppending(block_ ? size_t{block_->capacity} * 2 : 4, std::move(item));
        return;
    }
    new (&block_->items()[block_->size]) Value(std::move(item));
    ++block_->size;
}

void ValueArray::growAppending(size_t capacity, Value&& item) {
    Block* grown = newBlock(capacity);
    const uint32_t size = block_ ? block_->size : 0;
    new (&grown->items()[size]) Value(std::move(item));   // before the elements move: item may be one
    if (block_) {
        Value* from = block_->items();
        for (uint32_t i = 0; i < size; ++i) {
            new (&grown->items()[i]) Value(std::move(from[i]));
            from[i].~Value();
        }
        freeBlock(block_);
    }
    grown->size = size + 1;
    block_ = grown;
}

void ValueArray::assignItems(Value* first, Value* last, ValueBlock* home) {
    clear();
    const auto count = static_cast<size_t>(last - first);
    if (count == 0) return;
    block_ = newBlock(count, home);
    // Each source is moved from and left moved-from; the new block may be held by home.
    for (Value* item = first; item != last; ++item) new (&block_->items()[block_->size++]) Value(std::move(*item));
}

// The arrays must have the same length and equal elements in the same order.
bool operator==(const ValueArray& a, const ValueArray& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// ValueDictionary

size_t ValueDictionary::blockBytes(size_t capacity) {
    const size_t members = sizeof(Block) + capacity * sizeof(Member);
    // Only blocks with capacity at or above kIndexedFrom get the uint32_t index, placed after the
    // members.
    return capacity >= kIndexedFrom ? members + indexSlots(capacity) * sizeof(uint32_t) : members;
}

ValueDictionary::Block* ValueDictionary::newBlock(size_t capacity, ValueBlock* home) {
    // The limit keeps capacity * 2, the basis of the slot count, within 32 bits.
    if (capacity > UINT32_MAX / 2) throw std::length_error("ValueDictionary");
    auto* block = new (storageFor(blockBytes(capacity), home)) Block{{0, static_cast<uint32_t>(capacity), home}};
    // A zero slot is empty; a filled slot holds a member's position plus one.
    if (uint32_t* index = block->index()) std::memset(index, 0, indexSlots(capacity) * sizeof(uint32_t));
    return block;
}

void ValueDictionary::freeBlock(Block* block) noexcept { giveBack(block, blockBytes(block->capacity)); }

ValueDictionary::ValueDictionary(std::initializer_list<Entry> entries) {
    reserve(entries.size());
    for (const Entry& e : entries) set(e.first, e.second);
}

ValueDictionary::ValueDictionary(const ValueDictionary& other) {
    if (other.empty()) return;
    block_ = newBlock(other.size());
    try {
        for (const Member& member : other.memberList()) {
            new (&block_->members()[block_->size]) Member(member);
            ++block_->size;
        }
    } catch (...) {
        clear();
        throw;
    }
    // The new block has its own capacity and addresses, so its index is rebuilt rather than
    // copied.
    buildIndex();
}

ValueDictionary& ValueDictionary::operator=(const ValueDictionary& other) {
    if (this != &other) *this = ValueDictionary(other);
    return *this;
}

ValueDictionary& ValueDictionary::operator=(ValueDictionary&& other) noexcept {
    if (this != &other) {
        clear();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

void ValueDictionary::clear() {
    if (block_) Value::freeTree(Value::Kind::Dictionary, std::exchange(block_, nullptr));
}

void ValueDictionary::reserve(size_t n) {
    if (n > (block_ ? block_->capacity : 0)) grow(n);
}

// The index slot of key: where it is, or the empty slot where it would go.
size_t ValueDictionary::indexSlot(std::string_view key) const {
    const uint32_t* index = block_->index();
    const Member* members = block_->members();
    const size_t mask = indexSlots(block_->capacity) - 1;
    size_t slot = hashOf(key) & mask;
    while (index[slot] && !sameKey(members[index[slot] - 1].key.view(), key)) slot = (slot + 1) & mask;
    return slot;
}

size_t ValueDictionary::position(std::string_view key) const {
    if (!block_) return kNotFound;
    if (const uint32_t* index = block_->index()) {
        const uint32_t at = index[indexSlot(key)];
        return at ? at - 1 : kNotFound;
    }
    const Member* members = block_->members();
    // Unindexed blocks are scanned in member order, so the first matching key wins.
    for (uint32_t i = 0; i < block_->size; ++i)
        if (sameKey(members[i].key.view(), key)) return i;
    return kNotFound;
}

const Value* ValueDictionary::find(std::string_view key) const {
    const size_t at = position(key);
    return at == kNotFound ? nullptr : &block_->members()[at].value;
}

Value* ValueDictionary::find(std::string_view key) {
    const size_t at = position(key);
    return at == kNotFound ? nullptr : &block_->members()[at].value;
}

void ValueDictionary::set(std::string key, Value value) {
    // An existing key keeps its position; only its value is replaced.
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    append(ValueText(std::move(key)), std::move(value));
}

void ValueDictionary::append(ValueText key, Value value) {
    // append does not look for an existing key; set does that first. A full block doubles from a
    // capacity of 4.
    if (!block_ || block_->size == block_->capacity) grow(block_ ? size_t{block_->capacity} * 2 : 4);
    const uint32_t at = block_->size;
    Member* member = new (&block_->members()[at]) Member{std::move(key), std::move(value)};
    ++block_->size;
    // The slot is found from the key now stored in the block, after the member is constructed.
    if (uint32_t* index = block_->index()) index[indexSlot(member->key.view())] = at + 1;
}

// Moves the members to a block of their own on the heap.
void ValueDictionary::grow(size_t capacity) {
    Block* grown = newBlock(capacity);
    if (block_) {
        Member* from = block_->members();
        Member* to = grown->members();
        for (uint32_t i = 0; i < block_->size; ++i) {
            new (&to[i]) Member(std::move(from[i]));
            from[i].~Member();
        }
        grown->size = block_->size;
        freeBlock(block_);
    }
    block_ = grown;
    // The new capacity changes the mask, so every member is re-slotted.
    buildIndex();
}

void ValueDictionary::buildIndex() {
    uint32_t* index = block_->index();
    if (!index) return;
    // The clear is needed because remove reuses this on a filled index.
    std::memset(index, 0, indexSlots(block_->capacity) * sizeof(uint32_t));
    for (uint32_t i = 0; i < block_->size; ++i) index[indexSlot(block_->members()[i].key.view())] = i + 1;
}

// When keys repeat, the first occurrence keeps its position and the last value wins: a:1, b:2, a:3
// becomes a:3, b:2. Only the duplicate's value is moved; its key stays in the source.
void ValueDictionary::assignMembers(Member* first, Member* last, ValueBlock* home) {
    clear();
    const auto count = static_cast<size_t>(last - first);
    if (count == 0) return;
    block_ = newBlock(count, home);
    Member* kept = block_->members();
    const auto keep = [&](Member& member) {
        new (&kept[block_->size]) Member(std::move(member));
        return block_->size++;
    };
    if (uint32_t* index = block_->index()) {
        for (Member* member = first; member != last; ++member) {
            const size_t slot = indexSlot(member->key.view());
            if (index[slot]) kept[index[slot] - 1].value = std::move(member->value);
            else index[slot] = keep(*member) + 1;
        }
        return;
    }
    uint64_t keyBits = 0;   // of the members kept so far
    for (Member* member = first; member != last; ++member) {
        const std::string_view key = member->key.view();
        const uint64_t bit = keyBit(key);
        uint32_t same = block_->size;
        // Equal keys always set equal bits, so an unset bit proves no kept key matches and the
        // scan is skipped. Bits can collide, so a set bit still needs the scan.
        if (keyBits & bit) {
            same = 0;
            // sameStorage is tried on each kept key before its bytes are compared.
            while (same < block_->size && !kept[same].key.sameStorage(member->key) && !sameKey(kept[same].key.view(), key))
                ++same;
        }
        if (same < block_->size) {
            kept[same].value = std::move(member->value);
            continue;
        }
        keyBits |= bit;
        keep(*member);
    }
}

bool ValueDictionary::remove(std::string_view key) {
    const size_t at = position(key);
    if (at == kNotFound) return false;
    Member* members = block_->members();
    // Later members shift down one place to keep insertion order.
    for (size_t i = at; i + 1 < block_->size; ++i) members[i] = std::move(members[i + 1]);
    members[block_->size - 1].~Member();
    --block_->size;
    // Every member after the removed one has a new position, so the whole index is rebuilt.
    buildIndex();
    return true;
}

std::vector<std::string> ValueDictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (const Member& member : memberList()) out.emplace_back(member.key.view());
    return out;
}

// Member order does not matter for equality, as for the platform's dictionaries.
bool operator==(const ValueDictionary& a, const ValueDictionary& b) {
    // Equal sizes plus each of a's keys found in b with an equal value count as equal.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.memberList()) {
        const Value* other = b.find(key.view());
        if (!other || !(*other == value)) return false;
    }
    return true;
}

Value::Value(const Value& other) {
    switch (other.kind_) {
    case Kind::String: new (&u_.text) ValueText(other.u_.text); break;
    case Kind::Array: new (&u_.items) ValueArray(other.u_.items); break;
    case Kind::Dictionary: new (&u_.members) ValueDictionary(other.u_.members); break;
    case Kind::Decimal:
        // A decimal stored apart gets its own heap copy; an inline decimal is copied with the
        // plain kinds by copyPlain.
        if (other.decimalApart_) {
            setDecimal(*other.u_.decimal);
            return;
        }
        break;
    default: break;
    }
    copyPlain(other);
}

Value& Value::operator=(const Value& other) {
    // The copy is made first, and the move assignment then takes it before letting go of this
    // value.
    if (this != &other) *this = Value(other);
    return *this;
}

// Takes other before letting go of what this held, which may hold other.
Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        Value taken(std::move(other));
        destroy();
        takeFrom(taken);
    }
    return *this;
}

void Value::destroy() noexcept {
    switch (kind_) {
    case Kind::Decimal:
        if (decimalApart_) delete u_.decimal;
        break;
    case Kind::String: u_.text.~ValueText(); break;
    case Kind::Array: u_.items.~ValueArray(); break;
    case Kind::Dictionary: u_.members.~ValueDictionary(); break;
    default: break;
    }
    kind_ = Kind::Null;
    // The value is left null, which destroy treats as holding nothing.
    decimalApart_ = false;
}

void Value::setDecimalApart(const Decimal& number) {
    u_.decimal = new Decimal(number);
    decimalApart_ = true;
    kind_ = Kind::Decimal;
}

Decimal Value::storedDecimal() const {
    if (decimalApart_) return *u_.decimal;
    // An inline decimal is rebuilt from its sign, mantissa and exponent.
    return *Decimal::fromParts(negative_, u_.mantissa, exponent_);
}

bool Value::isNumber() const {
    const Kind k = kind();
    return k == Kind::Integer || k == Kind::Decimal || k == Kind::Double;
}

bool Value::boolValue() const {
    switch (kind()) {
    case Kind::Boolean: return u_.boolean;
    case Kind::Integer: return u_.integer != 0;
    case Kind::Decimal: return !storedDecimal().isZero();
    case Kind::Double: return u_.real != 0.0;
    case Kind::String: {
        // The platform's rule: after white space, an optional sign and zeros,
        // "Y", "y", "T", "t" or a digit 1-9 means true.
        const std::string_view s = u_.text.view();
        size_t i = 0;
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        // "  -007" reaches '7' and is true; "0", "-" and "" run out and are false; "no" is false.
        if (i == s.size()) return false;
        const char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
    }
}

int64_t Value::integerValue() const {
    switch (kind()) {
    case Kind::Boolean: return u_.boolean ? 1 : 0;
    case Kind::Integer: return u_.integer;
    case Kind::Decimal: return storedDecimal().toInt64();
    case Kind::Double: return saturatingFromDouble(u_.real);
    case Kind::String: return leadingInteger(u_.text.view());
    default: return 0;
    }
}

int Value::intValue() const {
    const int64_t v = integerValue();
    // The 64-bit value is clamped, so 3e9 gives INT32_MAX.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

double Value::doubleValue() const {
    switch (kind()) {
    case Kind::Boolean: return u_.boolean ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(u_.integer);
    case Kind::Decimal: return storedDecimal().toDouble();
    case Kind::Double: return u_.real;
    case Kind::String: return leadingDouble(u_.text.view());
    default: return 0.0;
    }
}

Decimal Value::decimalValue() const {
    switch (kind()) {
    case Kind::Decimal: return storedDecimal();
    case Kind::Double: {
        const double d = u_.real;
        // NaN and the infinities become a default Decimal.
        if (!std::isfinite(d)) return Decimal();
        // Going through the shortest text makes 0.1 the decimal 0.1, not the binary double's long
        // expansion.
        return Decimal::parse(doubleText(d)).value_or(Decimal());
    }
    case Kind::String: {
        if (auto d = Decimal::parse(u_.text.view())) return *d;
        // When Decimal::parse gives nothing, the leading integer read by integerValue is used.
        return Decimal::fromInt64(integerValue());
    }
    default: return Decimal::fromInt64(integerValue());
    }
}


std::string Value::description() const {
    switch (kind()) {
    case Kind::Null: return "<null>";
    // Booleans are described as "1" and "0", not as words.
    case Kind::Boolean: return u_.boolean ? "1" : "0";
    case Kind::Integer: return std::to_string(u_.integer);
    case Kind::Decimal: return storedDecimal().toString();
    case Kind::Double: return doubleText(u_.real);
    case Kind::String: return std::string(u_.text.view());
    case Kind::Array:
    case Kind::Dictionary: {
        std::string out;
        describe(out, *this);
        return out;
    }
    }
    return {};
}

const ValueArray& Value::items() const { return isArray() ? u_.items : kEmptyArray; }
const ValueDictionary& Value::members() const { return isDictionary() ? u_.members : kEmptyDictionary; }

const Value& Value::operator[](std::string_view key) const {
    if (isDictionary()) {
        if (const Value* v = u_.members.find(key)) return *v;
    }
    return kNull;
}

const Value& Value::operator[](size_t index) const {
    if (isArray() && index < u_.items.size()) return u_.items[index];
    return kNull;
}

size_t Value::size() const {
    if (isArray()) return u_.items.size();
    if (isDictionary()) return u_.members.size();
    return 0;
}

Value& Value::set(std::string key, Value value) {
    // A value of any other kind is replaced by an empty dictionary, letting go of what it held.
    if (!isDictionary()) *this = Value(ValueDictionary());
    u_.members.set(std::move(key), std::move(value));
    return *this;
}

Value& Value::append(Value item) {
    // A value of any other kind is replaced by an empty array first.
    if (!isArray()) *this = Value(ValueArray());
    u_.items.push_back(std::move(item));
    return *this;
}

bool operator==(const Value& a, const Value& b) {
    using K = Value::Kind;
    // Numbers of different kinds are compared by value before kinds are checked, so only same-kind
    // non-numbers reach the switch.
    if (a.isNumber() && b.isNumber()) return compareNumbers(a, b) == 0;
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case K::Boolean: return a.u_.boolean == b.u_.boolean;
    // Texts that share storage are equal without a byte comparison.
    case K::String: return a.u_.text.sameStorage(b.u_.text) || a.u_.text.view() == b.u_.text.view();
    case K::Array: return a.u_.items == b.u_.items;
    case K::Dictionary: return a.u_.members == b.u_.members;
    default: return true;   // null
    }
}

}  // namespace foundation
