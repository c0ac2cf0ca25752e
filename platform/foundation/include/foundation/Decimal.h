// Exact base-10 numbers of up to 38 significant digits, as the JSON parser and the
// content server's replies need them: "0.1" stays 0.1, never the nearest double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// A decimal number mantissa x 10^exponent with a 128-bit mantissa. Values are kept
// normalised (no trailing zeros in the mantissa, zero has exponent 0), so equal
// numbers have equal representations. Plain value type; safe to copy across threads.
class Decimal {
public:
    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    Decimal() = default;
    static Decimal fromInt64(int64_t value);
    // magnitude x 10^exponent with the given sign, for readers that have split a number into
    // its digits and exponent already. Fails when the exponent ends out of range.
    static std::optional<Decimal> fromParts(bool negative, uint64_t magnitude, long long exponent);

    // Parses JSON-style number text: optional '-', digits, optional fraction and
    // exponent. Fails on anything else, on more than 38 significant digits after
    // dropping leading and trailing zeros, and on an exponent out of range.
    static std::optional<Decimal> parse(std::string_view text);

    bool isNegative() const { return negative_; }
    bool isZero() const { return mantissa_ == 0; }
    bool isInteger() const { return exponent_ >= 0; }
    int exponent() const { return exponent_; }
    // The mantissa when it fits 64 bits (most numbers): a holder short of room keeps it beside
    // exponent() and isNegative() and makes the number again with fromParts.
    std::optional<uint64_t> smallMantissa() const {
        if (mantissa_ > UINT64_MAX) return std::nullopt;
        return static_cast<uint64_t>(mantissa_);
    }

    // Plain notation ("12.5", "-0.001", "1200"); scientific notation only when the
    // plain form would exceed 50 characters.
    std::string toString() const;
    // The longest text toString gives: 50 characters of plain notation and a sign.
    static constexpr int kMaxTextLength = 51;
    // Writes the text of toString at `to`, which has room for kMaxTextLength characters, and
    // returns its end: for writers that put numbers straight into their output.
    char* toChars(char* to) const;
    double toDouble() const;
    // Truncates toward zero and saturates at the int64 limits.
    int64_t toInt64() const;

    friend bool operator==(const Decimal&, const Decimal&) = default;
    // Numeric order; exact for all representable values.
    friend int compare(const Decimal& a, const Decimal& b);

private:
    unsigned __int128 mantissa_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
};

// Inline: the JSON parser makes one of these for almost every number it reads, and a call
// returning the value through memory costs more than the work.
inline std::optional<Decimal> Decimal::fromParts(bool negative, uint64_t magnitude, long long exponent) {
    Decimal d;
    if (magnitude == 0) return d;  // zero, whatever its sign or exponent
    while (magnitude % 10 == 0) {
        magnitude /= 10;
        ++exponent;
    }
    if (exponent < kMinExponent || exponent > kMaxExponent) return std::nullopt;
    d.mantissa_ = magnitude;
    d.exponent_ = static_cast<int>(exponent);
    d.negative_ = negative;
    return d;
}

inline Decimal Decimal::fromInt64(int64_t value) {
    // Negate in unsigned arithmetic so INT64_MIN does not overflow. At most 19 trailing zeros
    // go to the exponent, always in range.
    const uint64_t bits = static_cast<uint64_t>(value);
    return *fromParts(value < 0, value < 0 ? ~bits + 1 : bits, 0);
}

}  // namespace foundation
