// Engine text conversions against ICU on the same generated text: UTF-8 -> UTF-16 and
// UTF-16 -> UTF-8 against ICU's own UTF-8 functions (u_strFromUTF8WithSub, u_strToUTF8WithSub,
// which put U+FFFD for what cannot be converted, as ours does), code page 936 -> UTF-16 and
// UTF-16 -> code page 936 against its "windows-936-2000" converter object. UTF-16 -> UTF-8 also
// on Latin text with accents, Cyrillic text and text with emoji.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "RatioReporter.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/vbase/VCMMap.h"

using _tavin_vi::CVCMMap;

namespace {

// About 64 KB of text: the pieces, over and over.
std::u16string Repeated(std::initializer_list<std::u16string_view> pieces) {
    // Whole rounds of the pieces are appended until there are at least 32K UTF-16 units; the check
    // runs only between rounds, so the text can run past that by up to one round.
    std::u16string t;
    while (t.size() < 32 * 1024)
        for (std::u16string_view piece : pieces) t += piece;
    return t;
}

// Mixed text: ASCII words and common Chinese characters, as map labels are.
const std::u16string& SampleText() {
    // Built once on first use and shared by every run, ours and ICU's.
    static const std::u16string text =
        Repeated({u"Road ", u"中山路", u"公园 ", u"No.12 ", u"北京市海淀区", u"river ", u"人民广场"});
    return text;
}

// Labels of other places: Latin letters with accents among ASCII, Cyrillic words, and emoji
// (each two UTF-16 units) between words, as texts the application shows.
const std::u16string& LatinText() {
    static const std::u16string text =
        Repeated({u"Café de Flore ", u"Straße 12 ", u"Champs-Élysées ", u"São Paulo ", u"Ærøskøbing ", u"Łódź "});
    return text;
}
const std::u16string& CyrillicText() {
    static const std::u16string text =
        Repeated({u"Москва ", u"улица Ленина ", u"д. 12 ", u"Невский проспект ", u"Київ ", u"парк Горького "});
    return text;
}
const std::u16string& EmojiText() {
    static const std::u16string text =
        Repeated({u"😀 ", u"Metro 🚇 ", u"☕🍰 ", u"🏛️ Museum ", u"👍👍 ", u"中山路 🌳 "});
    return text;
}

// The engine takes unsigned short units; the count is in UTF-16 units, not bytes.
const unsigned short* Units() { return reinterpret_cast<const unsigned short*>(SampleText().data()); }
int UnitCount() { return int(SampleText().size()); }

// Only an error code aborts, with ICU's name for it; warning codes are not U_FAILURE and let the
// converter be used.
UConverter* Converter(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &err);
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "ucnv_open %s: %s\n", name, u_errorName(err));
        std::abort();
    }
    return c;
}

// Makes the input for the to-UTF-16 runs using the engine's own encoder. The buffer allows 4 bytes
// per unit, and code page 0 is the one the Cp936 runs use.
std::string Encoded(unsigned codePage) {
    std::string out(SampleText().size() * 4, '\0');
    int n = CVCMMap::WideCharToMultiByte(codePage, Units(), UnitCount(), out.data());
    if (codePage != 0) --n;  // the UTF-8 count includes a terminator
    out.resize(size_t(n));
    return out;
}

void ToUnicodeOurs(benchmark::State& state, unsigned codePage) {
    const std::string bytes = Encoded(codePage);
    // Each input byte yields at most one UTF-16 unit, plus one for a terminator.
    std::vector<unsigned short> out(bytes.size() + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(CVCMMap::MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), out.data()));
    // Throughput counts input bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void ToUnicodePeer(benchmark::State& state, const char* name) {
    // The input is always the code page 0 bytes; name only picks the ICU converter.
    const std::string bytes = Encoded(0);
    std::vector<UChar> out(bytes.size() + 1);
    UConverter* c = Converter(name);
    for (auto _ : state) {
        // ICU functions do nothing if err already holds a failure, so it is reset on every call.
        UErrorCode err = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_toUChars(c, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &err));
    }
    ucnv_close(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// text defaults to the mixed sample; main passes the Latin, Cyrillic and emoji texts.
void FromUnicodeOurs(benchmark::State& state, unsigned codePage, const std::u16string& text = SampleText()) {
    std::string out(text.size() * 4, '\0');
    const auto* units = reinterpret_cast<const unsigned short*>(text.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(CVCMMap::WideCharToMultiByte(codePage, units, int(text.size()), out.data()));
    // Throughput counts input bytes, two per UTF-16 unit, the same as the peer's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}

void FromUnicodePeer(benchmark::State& state, const char* name) {
    std::string out(SampleText().size() * 4, '\0');
    UConverter* c = Converter(name);
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_fromUChars(c, out.data(), int32_t(out.size()),
                                                 reinterpret_cast<const UChar*>(Units()), UnitCount(), &err));
    }
    ucnv_close(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * UnitCount() * 2);
}

void Utf8ToUtf16Peer(benchmark::State& state) {
    // 65001 is the code page the UTF-8 runs use, so both sides read the same UTF-8 bytes.
    const std::string bytes = Encoded(65001);
    std::vector<UChar> out(bytes.size() + 1);
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t length = 0;
        // 0xFFFD replaces what cannot be converted; nullptr means the count of replacements is not
        // asked for.
        benchmark::DoNotOptimize(u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &length, bytes.data(),
                                                      int32_t(bytes.size()), 0xFFFD, nullptr, &err));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void Utf16ToUtf8Peer(benchmark::State& state, const std::u16string& text = SampleText()) {
    std::string out(text.size() * 4, '\0');
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t length = 0;
        benchmark::DoNotOptimize(u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, text.data(),
                                                    int32_t(text.size()), 0xFFFD, nullptr, &err));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}

// Thin wrappers give each conversion a plain name that main's pair table can match.
void BM_Utf8ToUtf16Ours(benchmark::State& s) { ToUnicodeOurs(s, 65001); }
void BM_Utf8ToUtf16Peer(benchmark::State& s) { Utf8ToUtf16Peer(s); }
void BM_Utf16ToUtf8Ours(benchmark::State& s) { FromUnicodeOurs(s, 65001); }
void BM_Utf16ToUtf8Peer(benchmark::State& s) { Utf16ToUtf8Peer(s); }
void BM_Cp936ToUtf16Ours(benchmark::State& s) { ToUnicodeOurs(s, 0); }
void BM_Cp936ToUtf16Peer(benchmark::State& s) { ToUnicodePeer(s, "windows-936-2000"); }
void BM_Utf16ToCp936Ours(benchmark::State& s) { FromUnicodeOurs(s, 0); }
void BM_Utf16ToCp936Peer(benchmark::State& s) { FromUnicodePeer(s, "windows-936-2000"); }

BENCHMARK(BM_Utf8ToUtf16Ours);
BENCHMARK(BM_Utf8ToUtf16Peer);
BENCHMARK(BM_Utf16ToUtf8Ours);
BENCHMARK(BM_Utf16ToUtf8Peer);
BENCHMARK(BM_Cp936ToUtf16Ours);
BENCHMARK(BM_Cp936ToUtf16Peer);
BENCHMARK(BM_Utf16ToCp936Ours);
BENCHMARK(BM_Utf16ToCp936Peer);

// UTF-16 -> UTF-8 of the other texts.
const struct {
    const char* name;
    const std::u16string& (*text)();
} kOtherTexts[] = {{"Latin", LatinText}, {"Cyrillic", CyrillicText}, {"Emoji", EmojiText}};

}  // namespace

int main(int argc, char** argv) {
    if (_tavin_vi::V_GlobalInit() != 1) return 1;
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    const struct {
        const char* what;
        const char* peer;
    } conversions[] = {{"Utf8ToUtf16", "ICU u_strFromUTF8WithSub"},
                       {"Utf16ToUtf8", "ICU u_strToUTF8WithSub"},
                       {"Cp936ToUtf16", "ICU ucnv_toUChars"},
                       {"Utf16ToCp936", "ICU ucnv_fromUChars"}};
    // For example "Utf8ToUtf16 vs ICU u_strFromUTF8WithSub" pairs BM_Utf8ToUtf16Ours with
    // BM_Utf8ToUtf16Peer.
    for (const auto& c : conversions)
        pairs.push_back({std::string(c.what) + " vs " + c.peer, std::string("BM_") + c.what + "Ours",
                         std::string("BM_") + c.what + "Peer"});
    // Registered after Initialize but before the run, under names like "BM_Utf16ToUtf8Ours/Latin",
    // which the pair reuses.
    for (const auto& t : kOtherTexts) {
        const std::string ours = std::string("BM_Utf16ToUtf8Ours/") + t.name;
        const std::string peer = std::string("BM_Utf16ToUtf8Peer/") + t.name;
        // t refers to an element of the namespace-scope table, so the captured reference stays
        // valid after this loop ends.
        benchmark::RegisterBenchmark(ours.c_str(), [&t](benchmark::State& s) { FromUnicodeOurs(s, 65001, t.text()); });
        benchmark::RegisterBenchmark(peer.c_str(), [&t](benchmark::State& s) { Utf16ToUtf8Peer(s, t.text()); });
        pairs.push_back({std::string("Utf16ToUtf8 ") + t.name + " vs ICU u_strToUTF8WithSub", ours, peer});
    }
    // CPU time beside wall: single-threaded on a shared machine.
    RatioReporter reporter(std::move(pairs));
    // The reporter prints the ratio for each pair whose two names both ran.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
