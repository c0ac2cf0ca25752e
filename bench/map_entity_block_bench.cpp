// Entity-block decoding against zlib's uncompress of the same payload: blocks of 16, 64 and
// 200 KB of lines, regions, place names and street names (the stored form is zlib-packed, so
// a block is first inflated, then parsed). The parse should cost well under the inflate.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "RatioReporter.h"
#include "framework/data/geo/BVDBEntiy.h"

namespace {

using datatest::Bytes;

// A dense block of about kilobytes KB: roads with their name labels, regions and places.
Bytes DenseBlock(int kilobytes) {
    // A fixed nonzero seed fed to a xorshift step (shifts 13, 17, 5) yields the same sequence on
    // every call, so both benchmarks build byte-identical blocks for each size.
    uint32_t seed = 88172645u;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Random walk of points steps of 6 units, the heading turning up to ±0.25 rad per step;
    // clamping to 0..1024 keeps each point within uint16_t, e.g. x 1020 heading 0 gives 1026,
    // stored as 1024.
    auto walk = [&](int points) {
        std::vector<std::pair<uint16_t, uint16_t>> line;
        double x = next() % 1024, y = next() % 1024, heading = (next() % 628) / 100.0;
        for (int i = 0; i < points; ++i) {
            heading += ((next() % 1000) / 1000.0 - 0.5) * 0.5;
            x = std::fmin(1024, std::fmax(0, x + 6 * std::cos(heading)));
            y = std::fmin(1024, std::fmax(0, y + 6 * std::sin(heading)));
            line.push_back({uint16_t(x), uint16_t(y)});
        }
        return line;
    };
    datatest::SetSpec roads{1002, {}}, regions{2001, {}}, places{5001, {}}, names{4002, {}};
    size_t bytes = 0;
    // Each round adds one record to each of the four sets until their summed record sizes reach
    // the target, e.g. 16 gives 16384; the last round may overshoot it.
    while (bytes < size_t(kilobytes) * 1024) {
        roads.records.push_back(datatest::LineRecord(0xFF, walk(20 + int(next() % 60))));
        auto ring = walk(8 + int(next() % 24));
        regions.records.push_back(datatest::LineRecord(0xFF, ring));
        places.records.push_back(
            datatest::PointLabelRecord(0xFF, next(), next(), uint16_t(next()), 0x99, u"明都饭庄"));
        names.records.push_back(datatest::LineLabelRecord(0xFF, 1, u"长安大街", {{0, 0}}));
        bytes += roads.records.back().size() + regions.records.back().size() + places.records.back().size() +
                 names.records.back().size();
    }
    // The first Build fixes where each road record lands; each name label i is then rewritten to
    // refer to road i by RecordOffset(1, i) and that road's size, and the second Build emits the
    // block with those references. Road and name counts are equal, since each round adds one of
    // each.
    datatest::BlockWriter writer({{7, {regions}}, {4, {roads}}, {3, {places}}, {5, {names}}});
    writer.Build();
    auto& labels = writer.Layers()[3].sets[0].records;
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i] = datatest::LineLabelRecord(0xFF, 1, u"长安大街",
                                              {{writer.RecordOffset(1, i), uint16_t(roads.records[i].size())}});
    return writer.Build();
}

Bytes Packed(const Bytes& block) {
    // compressBound is zlib's worst-case output size; compress2 at level 6 lowers size to the
    // bytes written, and the buffer is trimmed to that.
    uLongf size = compressBound(uLong(block.size()));
    Bytes out(size);
    compress2(out.data(), &size, block.data(), uLong(block.size()), 6);
    out.resize(size);
    return out;
}

void BM_DecodeOurs(benchmark::State& state) {
    const Bytes block = DenseBlock(int(state.range(0)));
    _tavin_framework::CBVDBEntiy entity;
    for (auto _ : state)
        if (entity.Read(block.data(), uint32_t(block.size()), 1000) != int(block.size())) state.SkipWithError("read failed");
    // Throughput counts uncompressed block bytes on both sides, so the two rates compare over the
    // same data.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

void BM_InflatePeer(benchmark::State& state) {
    const Bytes block = DenseBlock(int(state.range(0)));
    const Bytes packed = Packed(block);
    // The output holds exactly the block, which is all the inflate must produce.
    Bytes out(block.size());
    for (auto _ : state) {
        // Reset every pass: uncompress overwrites size with the number of bytes it wrote.
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, packed.data(), uLong(packed.size())) != Z_OK) state.SkipWithError("inflate");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

// Each argument is the block size in KB handed to DenseBlock.
BENCHMARK(BM_DecodeOurs)->Arg(16)->Arg(64)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflatePeer)->Arg(16)->Arg(64)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The names match the "name/arg" form the benchmark library gives each registered argument.
    RatioReporter reporter({{"entity block 16 KB: parse/inflate", "BM_DecodeOurs/16", "BM_InflatePeer/16"},
                            {"entity block 64 KB: parse/inflate", "BM_DecodeOurs/64", "BM_InflatePeer/64"},
                            {"entity block 200 KB: parse/inflate", "BM_DecodeOurs/200", "BM_InflatePeer/200"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
