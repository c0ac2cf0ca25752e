#include "foundation/ValueText.h"

#include "BlockRelease.h"

#include <algorithm>
#include <new>
#include <utility>

namespace foundation {

// A text of its own: its bytes after a head, shared by its copies.
struct value_block::OwnText {
    std::atomic<uint32_t> holders;
    size_t size;

    char* bytes() { return reinterpret_cast<char*>(this + 1); }

    static OwnText* make(std::string_view text) {
        auto* made = new (::operator new(sizeof(OwnText) + text.size())) OwnText{{1}, text.size()};
        text.copy(made->bytes(), text.size());
        return made;
    }
    void retain() { holders.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        this->~OwnText();
        ::operator delete(this);
    }
};

struct ValueBlock::Piece {
    Piece* next;
    ValueBlock* block;
    size_t longTextSize;   // of the text of kLong bytes or more it holds alone
};

namespace {

using value_block::OwnText;
using value_block::Text;

// Pieces are large enough to be few and small enough to come from the heap's free memory rather
// than a fresh mapping of their own, and short enough for a text's offset in its piece to take
// two bytes. Something too long for what is left of a piece, and longer than a quarter of one,
// gets a piece of its own, so little is left unused at the ends of pieces.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr size_t kOwnPieceFrom = kPieceBytes / 4;
constexpr size_t kSmallestPiece = 512;
static_assert(kPieceBytes - 1 <= UINT16_MAX && kOwnPieceFrom <= Text::kLong);

constexpr size_t roundUp(size_t bytes, size_t alignment) { return (bytes + alignment - 1) & ~(alignment - 1); }
constexpr size_t kPieceHeader = roundUp(3 * sizeof(void*), alignof(std::max_align_t));   // a Piece

}  // namespace

ValueBlock* ValueBlock::open(size_t documentBytes) {
    // The texts and members of a document take about as many bytes as the document.
    const size_t first = std::clamp(documentBytes + documentBytes / 4, kSmallestPiece, kPieceBytes);
    auto* piece = static_cast<Piece*>(::operator new(first));
    char* storage = reinterpret_cast<char*>(piece) + kPieceHeader;
    auto* block = new (storage) ValueBlock();
    *piece = {nullptr, block, 0};
    block->pieces_ = piece;
    block->next_ = storage + roundUp(sizeof(ValueBlock), alignof(std::max_align_t));
    block->end_ = reinterpret_cast<char*>(piece) + first;
    return block;
}

ValueBlock::Placed ValueBlock::allocateInNewPiece(size_t bytes) {
    const bool own = bytes >= kOwnPieceFrom;
    const size_t size = own ? kPieceHeader + bytes : kPieceBytes;
    auto* piece = static_cast<Piece*>(::operator new(size));
    char* at = reinterpret_cast<char*>(piece) + kPieceHeader;
    // A piece of its own goes after the one being filled, which stays first on the list.
    if (own) {
        *piece = {pieces_->next, this, 0};
        pieces_->next = piece;
        return {at, piece};
    }
    *piece = {pieces_, this, 0};
    pieces_ = piece;
    next_ = at + bytes;
    end_ = reinterpret_cast<char*>(piece) + size;
    return {at, piece};
}

ValueText ValueBlock::add(std::string_view text) {
    const Placed placed = allocate(sizeof(Text) + text.size(), alignof(Text));
    const bool isLong = text.size() >= Text::kLong;
    if (isLong) placed.piece->longTextSize = text.size();   // alone in its piece: longer than kOwnPieceFrom
    const auto offset = static_cast<uint16_t>(placed.at - reinterpret_cast<char*>(placed.piece));
    auto* made = new (placed.at) Text{offset, isLong ? Text::kLong : static_cast<uint16_t>(text.size())};
    text.copy(placed.at + sizeof(Text), text.size());
    ++madeWhileOpen_;
    return ValueText(made);
}

void ValueBlock::close() {
    const int64_t change = madeWhileOpen_ - kOpenBias;
    if (holders_.fetch_add(change, std::memory_order_acq_rel) + change == 0) release(0);
}

void ValueBlock::release(int64_t holders) {
    // The block ends when the count reaches zero, or when close() finds none left and calls this
    // with no holders to drop.
    if (holders_.fetch_sub(holders, std::memory_order_acq_rel) > holders) return;
    Piece* piece = pieces_;
    this->~ValueBlock();
    while (piece) {
        Piece* next = piece->next;
        ::operator delete(piece);
        piece = next;
    }
}

const ValueBlock::Piece& ValueBlock::pieceOf(const Text& text) {
    return *reinterpret_cast<const Piece*>(reinterpret_cast<const char*>(&text) - text.offset);
}

ValueBlock* ValueBlock::of(const Text& text) { return pieceOf(text).block; }

std::string_view ValueBlock::view(const Text& text) {
    return {text.bytes(), text.size == Text::kLong ? pieceOf(text).longTextSize : text.size};
}

ValueText::ValueText(std::string_view text) : bits_(text.empty() ? 0 : reinterpret_cast<uintptr_t>(OwnText::make(text))) {}

// A copy of a text of a block is made a text of its own: kept beyond the document, it must not
// hold the document's whole storage.
ValueText::ValueText(const ValueText& other) : bits_(other.bits_) {
    if (isShared()) bits_ = reinterpret_cast<uintptr_t>(OwnText::make(ValueBlock::view(*other.shared())));
    else if (bits_) own()->retain();
}

ValueText& ValueText::operator=(const ValueText& other) {
    if (this != &other) *this = ValueText(other);
    return *this;
}

void ValueText::release() noexcept {
    if (isShared()) ValueBlock::of(*shared())->release();
    else own()->release();
    bits_ = 0;
}

std::string_view ValueText::viewApart() const {
    if (isShared()) return ValueBlock::view(*shared());
    if (bits_) return {own()->bytes(), own()->size};
    return {};
}

void BlockRelease::add(ValueText& text) noexcept {
    if (!text.isShared()) {
        if (text.bits_) text.release();
        return;
    }
    add(ValueBlock::of(*text.shared()));
    text.bits_ = 0;
}

void BlockRelease::flush() noexcept {
    if (count_) block_->release(count_);
    count_ = 0;
}

}  // namespace foundation
