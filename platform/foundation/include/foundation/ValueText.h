// The texts of values (string values and dictionary keys), immutable once made, and the block
// that holds those of a parsed document.
//
// A parsed reply keeps its texts, and its arrays' and dictionaries' members, packed in one
// ValueBlock: pieces of 64 KB filled one after the other, a text being four bytes of head and
// its bytes. The values the parser made share it, and the block is freed with the last of them.
// A copy of one of its texts (a value kept from the reply, a copied array's or dictionary's)
// is a text of its own, so what outlives the reply holds only itself, never the whole reply. A
// text of its own is one allocation of its bytes, shared by its copies. Either way a text reads
// as a string_view, without a copy and without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace foundation {

class BlockRelease;
class ValueBlock;

namespace value_block {

// A text of a block: where it lies in its piece and its length, then its bytes. Four bytes of
// head for the thousands of short texts of a reply; a text of kLong bytes or more has a piece to
// itself, which holds its length.
struct Text {
    static constexpr uint16_t kLong = UINT16_MAX;

    uint16_t offset;   // from the start of its piece
    uint16_t size;     // or kLong

    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

struct OwnText;

}  // namespace value_block

// One text held by a value. A copy of a text of a block is a text of its own; copies of a text
// of its own share it. Any thread; copies of one text may be used and dropped on several
// threads at once.
class ValueText {
public:
    ValueText() = default;
    explicit ValueText(std::string_view text);
    ValueText(const ValueText& other);
    ValueText(ValueText&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    ValueText& operator=(const ValueText& other);
    ValueText& operator=(ValueText&& other) noexcept {
        if (this != &other) {
            if (bits_) release();
            bits_ = std::exchange(other.bits_, 0);
        }
        return *this;
    }
    ~ValueText() {
        if (bits_) release();
    }

    // Inline for the short texts of a block, which a reply is read through.
    std::string_view view() const {
        if (isShared() && shared()->size != value_block::Text::kLong) return {shared()->bytes(), shared()->size};
        return viewApart();
    }
    // Whether both hold the very same stored text (then their texts are equal).
    bool sameStorage(const ValueText& other) const { return bits_ == other.bits_; }

private:
    friend class ValueBlock;
    friend class BlockRelease;
    static constexpr uintptr_t kShared = 1;   // low bit: a text of a block, else one of its own

    explicit ValueText(const value_block::Text* shared) : bits_(reinterpret_cast<uintptr_t>(shared) | kShared) {}
    bool isShared() const { return (bits_ & kShared) != 0; }
    const value_block::Text* shared() const { return reinterpret_cast<const value_block::Text*>(bits_ & ~kShared); }
    value_block::OwnText* own() const { return reinterpret_cast<value_block::OwnText*>(bits_); }
    void release() noexcept;
    std::string_view viewApart() const;

    uintptr_t bits_ = 0;   // 0: the empty text
};

// The storage of one parsed document. The parser opens a block, adds the document's texts,
// arrays and dictionaries to it from its own thread, and closes it when done; from then on the
// block belongs to what was made in it (each text held, each container) and frees itself with
// the last of them.
class ValueBlock {
public:
    // A block for a document of about documentBytes bytes, which sizes its first piece of
    // storage: a small reply takes one small allocation.
    static ValueBlock* open(size_t documentBytes);

    ValueText add(std::string_view text);
    // Another holder of a text add() made.
    ValueText share(const ValueText& text) {
        ++madeWhileOpen_;
        return ValueText(text.shared());
    }
    // Room for a container of the document, aligned for pointers; the container is a holder of
    // the block until it calls release().
    void* allocateHeld(size_t bytes) {
        ++madeWhileOpen_;
        return allocate(bytes, alignof(std::max_align_t)).at;
    }
    // Ends the additions; the block must not be used through this pointer afterwards.
    void close();
    // Lets go of holders (texts, containers); the block ends with the last.
    void release(int64_t holders = 1);

private:
    friend class ValueText;
    friend class BlockRelease;
    struct Piece;
    struct Placed {
        char* at;
        Piece* piece;
    };

    ValueBlock() = default;
    ~ValueBlock() = default;
    // Inline where the piece being filled has room: a document's containers are made by the
    // hundred.
    Placed allocate(size_t bytes, size_t alignment) {
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(next_) + alignment - 1) & ~(alignment - 1);
        const auto end = reinterpret_cast<uintptr_t>(end_);
        if (aligned > end || end - aligned < bytes) return allocateInNewPiece(bytes);
        next_ = reinterpret_cast<char*>(aligned + bytes);
        return {reinterpret_cast<char*>(aligned), pieces_};
    }
    Placed allocateInNewPiece(size_t bytes);
    static const Piece& pieceOf(const value_block::Text& text);
    static ValueBlock* of(const value_block::Text& text);
    static std::string_view view(const value_block::Text& text);

    // While the block is open the parser counts the holders it makes in madeWhileOpen_, without
    // atomics, and holders_ starts at kOpenBias so that holders dropped meanwhile (a repeated key,
    // a failed parse) never bring it to zero; close() moves the count over.
    static constexpr int64_t kOpenBias = int64_t{1} << 60;
    std::atomic<int64_t> holders_{kOpenBias};
    int64_t madeWhileOpen_ = 0;
    Piece* pieces_ = nullptr;   // the newest first; the oldest also holds this block
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace foundation
