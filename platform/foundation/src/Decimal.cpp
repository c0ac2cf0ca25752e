#include "foundation/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace foundation {
namespace {

using u128 = unsigned __int128;

// 10^38 - 1 is the largest mantissa of 38 digits.
constexpr u128 pow10(int n) {
    u128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}
constexpr u128 kMantissaLimit = pow10(Decimal::kMaxDigits);

// Writes the digits of m at to and returns their end (at most kMaxDigits of them).
char* writeDigits(u128 m, char* to) {
    if (m <= UINT64_MAX) return std::to_chars(to, to + 20, static_cast<uint64_t>(m)).ptr;
    // 128-bit division is a library call: split once into the 19 lowest digits and the rest,
    // which is below 10^19 for a mantissa of at most 38 digits.
    constexpr uint64_t kTen19 = 10000000000000000000u;
    to = std::to_chars(to, to + 20, static_cast<uint64_t>(m / kTen19)).ptr;
    uint64_t low = static_cast<uint64_t>(m % kTen19);
    for (char* digit = to + 19; digit != to; low /= 10) *--digit = static_cast<char>('0' + low % 10);
    return to + 19;
}

std::string digitsOf(u128 m) {
    char digits[Decimal::kMaxDigits];
    return std::string(digits, writeDigits(m, digits));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
    size_t i = 0;
    Decimal d;
    if (i < text.size() && text[i] == '-') {
        d.negative_ = true;
        ++i;
    }
    const size_t intStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    const std::string_view intPart = text.substr(intStart, i - intStart);
    std::string_view fracPart;
    if (i < text.size() && text[i] == '.') {
        const size_t fracStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        fracPart = text.substr(fracStart, i - fracStart);
        if (fracPart.empty()) return std::nullopt;
    }
    if (intPart.empty()) return std::nullopt;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        const size_t expStart = i;
        while (i < text.size() && isDigit(text[i])) {
            // Saturate: anything this large is out of range anyway.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == expStart) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    // Up to 19 digits fit a uint64: the usual number takes this way, without 128-bit arithmetic.
    if (intPart.size() + fracPart.size() <= 19) {
        uint64_t m = 0;
        for (char c : intPart) m = m * 10 + static_cast<unsigned>(c - '0');
        for (char c : fracPart) m = m * 10 + static_cast<unsigned>(c - '0');
        return fromParts(d.negative_, m, exponent - static_cast<long long>(fracPart.size()));
    }

    // Walk the digits of both parts as one run: leading zeros are skipped, trailing
    // zeros are held back and become exponent, the rest is the mantissa.
    int significant = 0;
    long long heldZeros = 0;
    bool started = false;
    auto take = [&](char c) {
        if (c == '0') {
            if (started) ++heldZeros;
            return true;
        }
        started = true;
        if (heldZeros >= kMaxDigits) return false;
        significant += static_cast<int>(heldZeros) + 1;
        if (significant > kMaxDigits) return false;
        for (; heldZeros > 0; --heldZeros) d.mantissa_ *= 10;
        d.mantissa_ = d.mantissa_ * 10 + static_cast<unsigned>(c - '0');
        return true;
    };
    for (char c : intPart)
        if (!take(c)) return std::nullopt;
    for (char c : fracPart)
        if (!take(c)) return std::nullopt;
    if (!started) return Decimal();  // zero, whatever its sign or exponent
    exponent += heldZeros - static_cast<long long>(fracPart.size());
    if (exponent < kMinExponent || exponent > kMaxExponent) return std::nullopt;
    d.exponent_ = static_cast<int>(exponent);
    return d;
}

std::string Decimal::toString() const {
    char text[kMaxTextLength];
    return std::string(text, toChars(text));
}

char* Decimal::toChars(char* to) const {
    char text[kMaxDigits];
    const char* const digits = text;
    const char* const digitsEnd = writeDigits(mantissa_, text);
    const long long length = digitsEnd - digits;
    if (negative_) *to++ = '-';
    const long long plainLength = exponent_ >= 0 ? length + exponent_ : std::max(length, -(long long)exponent_) + 2;
    if (plainLength > 50) {
        *to++ = digits[0];
        if (length > 1) {
            *to++ = '.';
            to = std::copy(digits + 1, digitsEnd, to);
        }
        *to++ = 'e';
        return std::to_chars(to, to + 4, exponent_ + length - 1).ptr;
    }
    if (exponent_ >= 0) return std::fill_n(std::copy(digits, digitsEnd, to), exponent_, '0');
    const long long pointAt = length + exponent_;  // digits before the point
    if (pointAt > 0) {
        to = std::copy(digits, digits + pointAt, to);
        *to++ = '.';
        return std::copy(digits + pointAt, digitsEnd, to);
    }
    *to++ = '0';
    *to++ = '.';
    return std::copy(digits, digitsEnd, std::fill_n(to, -pointAt, '0'));
}

double Decimal::toDouble() const {
    // strtod rounds correctly from the exact text.
    std::string text = digitsOf(mantissa_) + "e" + std::to_string(exponent_);
    double v = std::strtod(text.c_str(), nullptr);
    return negative_ ? -v : v;
}

int64_t Decimal::toInt64() const {
    u128 m = mantissa_;
    if (exponent_ < 0) {
        for (int e = exponent_; e < 0 && m != 0; ++e) m /= 10;
    } else {
        for (int e = 0; e < exponent_; ++e) {
            if (m > kMantissaLimit) break;  // already far beyond int64
            m *= 10;
        }
    }
    const u128 limit = negative_ ? u128(INT64_MAX) + 1 : u128(INT64_MAX);
    if (m >= limit) return negative_ ? INT64_MIN : INT64_MAX;
    const int64_t v = static_cast<int64_t>(m);
    return negative_ ? -v : v;
}

int compare(const Decimal& a, const Decimal& b) {
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    const int sign = a.negative_ ? -1 : 1;
    if (a.mantissa_ == 0 || b.mantissa_ == 0) {
        if (a.mantissa_ == b.mantissa_) return 0;
        return a.mantissa_ == 0 ? -sign : sign;
    }
    // Compare magnitudes by order of magnitude first, then by aligned digit strings.
    const std::string da = digitsOf(a.mantissa_), db = digitsOf(b.mantissa_);
    const long long ma = static_cast<long long>(da.size()) + a.exponent_;
    const long long mb = static_cast<long long>(db.size()) + b.exponent_;
    if (ma != mb) return ma < mb ? -sign : sign;
    const size_t n = std::max(da.size(), db.size());
    const std::string pa = da + std::string(n - da.size(), '0');
    const std::string pb = db + std::string(n - db.size(), '0');
    if (pa == pb) return 0;
    return pa < pb ? -sign : sign;
}

}  // namespace foundation
