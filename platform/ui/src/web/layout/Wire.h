// The bytes pages and their layouts cross the web view's layout process in: integers little
// endian, texts and lists after their length. What the other side sent is read through a cursor
// that fails for good at the first length or value past what it holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace ui::web {

class WireWriter {
public:
    template <class Integer>
        requires std::is_integral_v<Integer> || std::is_enum_v<Integer>
    void put(Integer value) {
        using Unsigned = std::make_unsigned_t<std::conditional_t<std::is_enum_v<Integer>, int32_t, Integer>>;
        const auto bits = static_cast<uint64_t>(static_cast<Unsigned>(value));
        char little[sizeof(Unsigned)];
        for (size_t i = 0; i < sizeof(Unsigned); ++i) little[i] = char(bits >> (8 * i));
        bytes_.append(little, sizeof little);
    }
    void put(bool value) { bytes_ += char(value ? 1 : 0); }
    void put(std::string_view text) {
        put(uint32_t(text.size()));
        bytes_ += text;
    }
    // Puts a count of what follows (lists are written as their count, then each item).
    void count(size_t n) { put(uint32_t(n)); }

    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class WireReader {
public:
    explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

    template <class Integer>
        requires std::is_integral_v<Integer> && (!std::is_same_v<Integer, bool>)
    Integer get() {
        using Unsigned = std::make_unsigned_t<Integer>;
        if (!need(sizeof(Unsigned))) return 0;
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(Unsigned); ++i)
            bits |= uint64_t(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += sizeof(Unsigned);
        return static_cast<Integer>(static_cast<Unsigned>(bits));
    }
    bool getBool() {
        const auto byte = get<uint8_t>();
        if (byte > 1) failed_ = true;
        return byte == 1;
    }
    // An enumeration's value, which must lie in [0, count).
    template <class Enum>
    Enum getEnum(int count) {
        const auto value = get<int32_t>();
        if (value < 0 || value >= count) failed_ = true;
        return failed_ ? Enum(0) : Enum(value);
    }
    std::string_view getText() {
        const auto length = get<uint32_t>();
        if (!need(length)) return {};
        const std::string_view text = bytes_.substr(pos_, length);
        pos_ += length;
        return text;
    }
    // A count of items, each taking at least `itemBytes` of what is left: a count the bytes
    // cannot hold fails here, before anything is reserved for it.
    size_t count(size_t itemBytes) {
        const auto n = get<uint32_t>();
        if (itemBytes > 0 && n > remaining() / itemBytes) failed_ = true;
        return failed_ ? 0 : n;
    }

    bool ok() const { return !failed_; }
    bool atEnd() const { return pos_ == bytes_.size(); }
    size_t remaining() const { return bytes_.size() - pos_; }
    void fail() { failed_ = true; }

private:
    bool need(size_t n) {
        if (failed_ || n > bytes_.size() - pos_) failed_ = true;
        return !failed_;
    }

    std::string_view bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace ui::web
