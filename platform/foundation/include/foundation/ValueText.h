// The texts of values (string values and dictionary keys), immutable once made, and the block
// that holds those of a parsed document.
//
// A parsed reply keeps its texts, and its arrays' and dictionaries' members, packed in one
// ValueBlock: pieces of 64 KB filled one after the other, a text being four bytes of head and
// its bytes. Every value that holds one of them shares it, and the block is freed with the last
// of them. A text made by the application (Value("x"), set("key", ...)) is a std::string of its
// own. Either way a text reads as a string_view without a copy; the std::string that
// Value::string() hands out for a text of a block is made the first time it is asked for, since
// most texts of a long reply are never read one by one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

class BlockRelease;
class ValueBlock;

namespace value_block {
struct Text;
struct MadeStrings;
}

// One text held by a value. Copies share a text of a block and copy a text of their own.
// Any thread; copies of one text may be used and dropped on several threads at once.
class ValueText {
public:
    ValueText() = default;
    explicit ValueText(std::string text);
    ValueText(const ValueText& other);
    ValueText(ValueText&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    ValueText& operator=(const ValueText& other);
    ValueText& operator=(ValueText&& other) noexcept;
    ~ValueText() {
        if (bits_) release();
    }

    std::string_view view() const;
    // The same text as a std::string, alive as long as the text: made on first use for a text
    // of a block (thread-safe), the text itself otherwise.
    const std::string& str() const;
    // Whether both hold the very same stored text (then their texts are equal).
    bool sameStorage(const ValueText& other) const { return bits_ == other.bits_; }

private:
    friend class ValueBlock;
    friend class BlockRelease;
    static constexpr uintptr_t kShared = 1;   // low bit: a text of a block, else a std::string

    explicit ValueText(const value_block::Text* shared) : bits_(reinterpret_cast<uintptr_t>(shared) | kShared) {}
    bool isShared() const { return (bits_ & kShared) != 0; }
    const value_block::Text* shared() const { return reinterpret_cast<const value_block::Text*>(bits_ & ~kShared); }
    const std::string* own() const { return reinterpret_cast<const std::string*>(bits_); }
    void release() noexcept;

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
    ValueText share(const ValueText& text);
    // Room for a container of the document, aligned for pointers; the container is a holder of
    // the block until it calls release().
    void* allocateHeld(size_t bytes);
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
    Placed allocate(size_t bytes, size_t alignment);
    void retain() { holders_.fetch_add(1, std::memory_order_relaxed); }
    const std::string& made(const value_block::Text& text);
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
    // The std::strings made of its texts, once one is asked for.
    std::atomic<value_block::MadeStrings*> made_{nullptr};
};

}  // namespace foundation
