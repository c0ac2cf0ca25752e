// JSON parse and write, ours against RapidJSON, on reply-shaped documents: lists of 20 and 500
// resource dictionaries with Chinese text, a deeply nested document and a list of many numbers,
// and the list and the numbers ten times as long (over 1 MB), where the cost should grow with
// the size.
// Both sides make a fresh parser (a fresh rapidjson::Document) and a fresh writer (a fresh
// rapidjson::Writer and StringBuffer) for every document, as the application does per reply and
// per request, under the allocator's default settings. "faults" counts the minor page
// faults per document: fresh memory the allocator had to map. The codecs alone, on text in
// memory: a reply read over HTTP through the request library is timed in bench/http_bench, and a
// 6 MB reply's whole way onto the footprint map in bench/footprint_reply_bench. Then each side's
// first parse of the 2 MB list in a fresh process, beside its later ones. "parse, read every
// text" is where the application reads: each text of the parsed reply taken as a std::string.
// Linked with the allocator the program ships with, as every bench is. Every parse row is held to
// ours within 1.5 times RapidJSON's CPU time: a row past it is named, and the bench exits 1.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <string>

#include "FaultCount.h"
#include "FirstCall.h"
#include "RatioReporter.h"
#include "net/json/JSONTextParser.h"
#include "net/json/JSONTextWriter.h"

namespace {

std::string resource(int i) {
    const std::string n = std::to_string(i);
    return "{\"id\":" + n + ",\"type\":" + std::to_string(i % 10) +
           ",\"title\":\"\xe7\x9f\xa5\xe8\xaf\x86\xe5\x9c\xb0\xe5\x9b\xbe\xe7\xac\xac" + n +
           "\xe8\xaf\xbe\xef\xbc\x9a\xe4\xb8\xad\xe5\x9b\xbd\xe5\x8f\xa4\xe4\xbb\xa3\xe5\x8f\xb2\"" +
           ",\"info\":\"\xe6\x9c\xac\xe8\xaf\xbe\xe4\xbb\x8b\xe7\xbb\x8d\xe4\xba\x86\xe7\xa7\xa6\xe6\xb1\x89"
           "\xe6\x97\xb6\xe6\x9c\x9f\xe7\x9a\x84\xe6\x94\xbf\xe6\xb2\xbb\xe5\x88\xb6\xe5\xba\xa6<br />"
           "\xe4\xb8\x8e\xe7\xa4\xbe\xe4\xbc\x9a\xe7\xbb\x8f\xe6\xb5\x8e\xe3\x80\x82\"" +
           ",\"author\":\"\xe5\xbc\xa0\xe4\xb8\x89\",\"created\":\"2014-03-" + std::to_string(10 + i % 20) +
           " 10:2" + std::to_string(i % 10) + ":00\",\"length\":" + std::to_string(30 + i % 60) +
           ",\"up\":" + std::to_string(i * 7 % 1000) + ",\"score\":" + std::to_string(i % 100) + ".25" +
           ",\"imgUrl2\":\"http://res.example.com/img/" + n + "_2.png\"" +
           ",\"imgUrl3\":\"http://res.example.com/img/" + n + "_3.png\"" +
           ",\"resourceUrl\":\"http://res.example.com/book/" + n + "/index.xml\",\"flag\":" +
           (i % 2 ? "true" : "false") + ",\"extra\":null}";
}

std::string resourceList(int count) {
    std::string text = "{\"status\":0,\"message\":\"\xe6\x88\x90\xe5\x8a\x9f\",\"nextpage\":1,\"count\":" +
                       std::to_string(count) + ",\"list\":[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += resource(i);
    }
    return text + "]}";
}

std::string deepNesting() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "{\"level\":" + std::to_string(i) + ",\"child\":[";
    text += "{}";
    for (int i = 0; i < 200; ++i) text += "]}";
    return text;
}

std::string manyNumbers(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += std::to_string(i * 37 - 90000) + "," + std::to_string(i) + "." + std::to_string(i * 13 % 1000) + "e-3";
    }
    return text + "]";
}

const std::string& document(int which) {
    static const std::string documents[] = {resourceList(20), resourceList(500), deepNesting(), manyNumbers(5000),
                                            resourceList(5000), manyNumbers(50000)};
    return documents[which];
}

void parseOurs(benchmark::State& state, int which) {
    const std::string& text = document(which);
    FaultCount faults(state);
    for (auto _ : state) {
        auto value = net::JSONTextParser().objectWithString(text);
        if (!value) std::abort();
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// kParseValidateEncodingFlag makes the peer check UTF-8 as ours always does.
template <unsigned kFlags>
void parsePeer(benchmark::State& state, int which) {
    const std::string& text = document(which);
    FaultCount faults(state);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<kFlags>(text.data(), text.size());
        if (doc.HasParseError()) std::abort();
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Where the application reads a reply: parse it, then take every text of it as the screens do,
// a std::string of each (Value::string(); the peer's GetString() made into one).
size_t readEveryTextOurs(const foundation::Value& value) {
    if (value.isString()) return value.string().size();
    size_t read = 0;
    if (value.isArray())
        for (const foundation::Value& item : value.items()) read += readEveryTextOurs(item);
    if (value.isDictionary())
        for (const auto& member : value.members().memberList()) read += readEveryTextOurs(member.value);
    return read;
}

size_t readEveryTextPeer(const rapidjson::Value& value) {
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength()).size();
    size_t read = 0;
    if (value.IsArray())
        for (const rapidjson::Value& item : value.GetArray()) read += readEveryTextPeer(item);
    if (value.IsObject())
        for (const auto& member : value.GetObject()) read += readEveryTextPeer(member.value);
    return read;
}

void parseReadOurs(benchmark::State& state, int which) {
    const std::string& text = document(which);
    FaultCount faults(state);
    for (auto _ : state) {
        auto value = net::JSONTextParser().objectWithString(text);
        if (!value) std::abort();
        benchmark::DoNotOptimize(readEveryTextOurs(*value));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseReadPeer(benchmark::State& state, int which) {
    const std::string& text = document(which);
    FaultCount faults(state);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) std::abort();
        benchmark::DoNotOptimize(readEveryTextPeer(doc));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void writeOurs(benchmark::State& state, int which) {
    const auto value = net::JSONTextParser().objectWithString(document(which));
    FaultCount faults(state);
    for (auto _ : state) {
        auto text = net::JSONTextWriter().stringWithObject(*value);
        if (!text) std::abort();
        benchmark::DoNotOptimize(text);
    }
}

void writePeer(benchmark::State& state, int which) {
    rapidjson::Document doc;
    doc.Parse(document(which).c_str());
    FaultCount faults(state);
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}

// The most CPU time a parse of ours may take, in times RapidJSON's on the same document.
constexpr double kMostParseRatio = 1.5;

// The ratios, with every parse pair held to kMostParseRatio by CPU time.
class BoundedRatioReporter : public RatioReporter {
public:
    BoundedRatioReporter(std::vector<Pair> pairs, std::vector<Pair> bounded)
        : RatioReporter(pairs), bounded_(std::move(bounded)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const auto& run : runs) cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }

    // Whether every bounded pair that ran is within the bound; those past it are printed.
    bool withinBound() const {
        bool within = true;
        for (const Pair& pair : bounded_) {
            const auto ours = cpu_.find(pair.ours), peer = cpu_.find(pair.peer);
            if (ours == cpu_.end() || peer == cpu_.end() || peer->second <= 0) continue;
            const double ratio = ours->second / peer->second;
            if (ratio <= kMostParseRatio) continue;
            std::printf("PAST THE BOUND: %s ours/peer = %.2f cpu, the most is %.2f\n", pair.label.c_str(), ratio,
                        kMostParseRatio);
            within = false;
        }
        return within;
    }

private:
    std::vector<Pair> bounded_;
    std::map<std::string, double> cpu_;
};

const char* const kNames[] = {"List20", "List500", "Deep", "Numbers", "List5000", "Numbers50000"};
constexpr int kList5000 = 4;

const std::vector<firstcall::Path> kFirstCalls = {
    {"parse-ours", [](const std::string&) { document(kList5000); },
     [] {
         if (!net::JSONTextParser().objectWithString(document(kList5000))) std::abort();
     }},
    {"parse-peer", [](const std::string&) { document(kList5000); },
     [] {
         rapidjson::Document doc;
         doc.Parse(document(kList5000).data(), document(kList5000).size());
         if (doc.HasParseError()) std::abort();
     }},
};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> code = firstcall::RunIfAsked(argc, argv, kFirstCalls)) return *code;
    std::vector<RatioReporter::Pair> pairs, parses;
    for (int which = 0; which < int(std::size(kNames)); ++which) {
        const std::string name = kNames[which];
        benchmark::RegisterBenchmark(("BM_ParseOurs/" + name).c_str(), parseOurs, which);
        benchmark::RegisterBenchmark(("BM_ParsePeer/" + name).c_str(), parsePeer<rapidjson::kParseDefaultFlags>,
                                     which);
        benchmark::RegisterBenchmark(("BM_ParsePeerCheckingUtf8/" + name).c_str(),
                                     parsePeer<rapidjson::kParseValidateEncodingFlag>, which);
        benchmark::RegisterBenchmark(("BM_ParseReadOurs/" + name).c_str(), parseReadOurs, which);
        benchmark::RegisterBenchmark(("BM_ParseReadPeer/" + name).c_str(), parseReadPeer, which);
        benchmark::RegisterBenchmark(("BM_WriteOurs/" + name).c_str(), writeOurs, which);
        benchmark::RegisterBenchmark(("BM_WritePeer/" + name).c_str(), writePeer, which);
        pairs.push_back({"parse " + name, "BM_ParseOurs/" + name, "BM_ParsePeer/" + name});
        pairs.push_back({"parse " + name + " (peer checks UTF-8)", "BM_ParseOurs/" + name,
                         "BM_ParsePeerCheckingUtf8/" + name});
        pairs.push_back({"parse, read every text " + name, "BM_ParseReadOurs/" + name, "BM_ParseReadPeer/" + name});
        parses.insert(parses.end(), pairs.end() - 3, pairs.end());
        pairs.push_back({"write " + name, "BM_WriteOurs/" + name, "BM_WritePeer/" + name});
    }
    benchmark::Initialize(&argc, argv);
    BoundedRatioReporter reporter(pairs, parses);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    firstcall::Report({{"parse List5000 (" + std::to_string(document(kList5000).size() >> 10) + " KB)", "parse-ours",
                        "parse-peer"}});
    return reporter.withinBound() ? 0 : 1;
}
