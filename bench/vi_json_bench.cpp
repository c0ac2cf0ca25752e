// The engine's JSON codec against RapidJSON: parsing and compact printing of a 10 KB server
// reply and of a 1 MB array, the same text for both.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;

namespace {

// One record covers every JSON value kind. At i = 0 it is 79 bytes and it grows with the digits of
// i; ok alternates between true for odd i and false for even i.
std::string Record(int i) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "{\"id\":%d,\"name\":\"tile_%d\",\"x\":%d.25,\"y\":-%d.5,\"ok\":%s,\"tags\":[\"a\",\"b\"],\"v\":null}", i,
                  i, i * 7, i * 3, i % 2 ? "true" : "false");
    return text;
}

// About 10 KB (kind 0) or 1 MB (kind 1) of JSON.
std::string Input(int kind) {
    // A comma is written before every record except the first, so the array stays valid JSON.
    const int records = kind == 0 ? 90 : 9000;
    std::string text = "{\"status\":0,\"result\":{\"items\":[";
    for (int i = 0; i < records; ++i) {
        if (i) text += ',';
        text += Record(i);
    }
    return text + "]}}";
}

void BM_ParseOurs(benchmark::State& state) {
    // The argument selects the input kind, which becomes the /0 or /1 suffix the reporter rows
    // name.
    const std::string text = Input(int(state.range(0)));
    for (auto _ : state) {
        // The tree is freed inside the loop, so allocation and freeing are both timed, just as the
        // Document below is destroyed at the end of each iteration.
        VJson* tree = VJson_Parse(text.c_str());
        benchmark::DoNotOptimize(tree);
        VJson_Delete(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParsePeer(benchmark::State& state) {
    const std::string text = Input(int(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        // This is a normal, non-in-situ parse, so the input text stays unchanged for the next
        // iteration.
        document.Parse(text.c_str());
        // Using IsObject keeps the parse result observable.
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PrintOurs(benchmark::State& state) {
    const std::string text = Input(int(state.range(0)));
    // The tree is parsed once outside the loop, so only printing is timed.
    VJson* tree = VJson_Parse(text.c_str());
    for (auto _ : state) {
        char* printed = VJson_Print(tree);
        benchmark::DoNotOptimize(printed);
        // The printed text comes from the engine's allocator and goes back through CVMem.
        CVMem::Deallocate(printed);
    }
    VJson_Delete(tree);
    // Throughput counts input bytes, not printed bytes, for both sides, so the figures stay
    // comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PrintPeer(benchmark::State& state) {
    const std::string text = Input(int(state.range(0)));
    rapidjson::Document document;
    document.Parse(text.c_str());
    for (auto _ : state) {
        // A fresh buffer each iteration grows from empty, matching the new allocation VJson_Print
        // makes each time.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_ParseOurs)->Arg(0)->Arg(1);
BENCHMARK(BM_ParsePeer)->Arg(0)->Arg(1);
BENCHMARK(BM_PrintOurs)->Arg(0)->Arg(1);
BENCHMARK(BM_PrintPeer)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    // Nothing runs unless the engine's global setup returns 1; otherwise main exits with 1.
    if (V_GlobalInit() != 1) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"parse 10 KB reply", "BM_ParseOurs/0", "BM_ParsePeer/0"},
        {"parse 1 MB array", "BM_ParseOurs/1", "BM_ParsePeer/1"},
        {"print 10 KB reply", "BM_PrintOurs/0", "BM_PrintPeer/0"},
        {"print 1 MB array", "BM_PrintOurs/1", "BM_PrintPeer/1"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
