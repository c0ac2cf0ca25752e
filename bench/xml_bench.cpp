// XmlTree decode plus element queries against pugixml parsing in place, on page lists of 10 and
// 5000 entries as the reader screens load them: walk the pages, read an attribute and the text.
// The two sides run in turns (thirty short repetitions each, shuffled); the ratios compare medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "net/xml/XmlTree.h"

namespace {

// Builds one book with count page children, each with id, url and level attributes and text around
// its number. For i = 4: url "/book/12/page4.xhtml", level '1' (i % 3).
std::string pageList(int count) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- page list -->\n<book title=\""
                       "\xe4\xb8\xad\xe5\x9b\xbd\xe5\x8f\xa4\xe4\xbb\xa3\xe5\x8f\xb2\">\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "  <page id=\"" + n + "\" url=\"/book/12/page" + n + ".xhtml\" level='" + std::to_string(i % 3) +
                "'>\n    \xe7\xac\xac" + n + "\xe7\xab\xa0 \xe7\xa7\xa6\xe6\xb1\x89\xe6\x97\xb6\xe6\x9c\x9f\xe7\x9a\x84"
                "\xe6\x94\xbf\xe6\xb2\xbb\xe5\x88\xb6\xe5\xba\xa6\n  </page>\n";
    }
    return text + "</book>\n";
}

// Both lists are built once, on the first call, through function-local statics. Any count but 10
// returns the 5000-page list, so the registered Args must be 10 or 5000.
const std::string& document(int count) {
    static const std::string small = pageList(10);
    static const std::string large = pageList(5000);
    return count == 10 ? small : large;
}

// Every iteration decodes the whole text again and then walks the pages. A failed decode aborts
// the run, so an empty tree is never timed.
void decodeAndQueryOurs(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto tree = net::XmlTree::newXmlTreeWithXMLString(text);
        if (!tree) std::abort();
        size_t total = 0;
        net::_XmlTreeElement* root = tree.value()->rootXMLElement();
        for (auto* page = net::XmlTree::childElementNamed("page", root); page;
             page = net::XmlTree::nextSiblingNamed("page", page)) {
            // Every generated page has a url, so the lookup is dereferenced without a check.
            total += net::XmlTree::valueOfAttributeNamed("url", page)->size();
            total += net::XmlTree::textForElement(page).size();
        }
        // The summed lengths feed DoNotOptimize, so the walk cannot be dropped as unused work.
        benchmark::DoNotOptimize(total);
    }
    // Throughput is counted in input bytes per iteration, so both sides report in the same units.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void decodeAndQueryPeer(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    // The buffer is allocated once. Because parsing in place writes into it, each iteration copies
    // fresh text in, and the copy counts toward the peer's time.
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        // In place means the parser owns a writable copy, as XmlTree makes its own.
        std::memcpy(buffer.data(), text.data(), text.size());
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(buffer.data(), buffer.size())) std::abort();
        size_t total = 0;
        pugi::xml_node root = doc.document_element();
        for (pugi::xml_node page = root.child("page"); page; page = page.next_sibling("page")) {
            // pugixml's value() and child_value() return C strings, so lengths come from strlen.
            total += std::strlen(page.attribute("url").value());
            total += std::strlen(page.child_value());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Name plus Arg gives "BM_XmlOurs/10" and the other names that the reporter in main pairs by
// string.
BENCHMARK(decodeAndQueryOurs)->Name("BM_XmlOurs")->Arg(10)->Arg(5000);
BENCHMARK(decodeAndQueryPeer)->Name("BM_XmlPeer")->Arg(10)->Arg(5000);

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(&argc, argv);
    // Each row is a label followed by our benchmark's name and then the peer's name.
    RatioReporter reporter({{"decode+query 10 pages", "BM_XmlOurs/10", "BM_XmlPeer/10"},
                            {"decode+query 5000 pages", "BM_XmlOurs/5000", "BM_XmlPeer/5000"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
