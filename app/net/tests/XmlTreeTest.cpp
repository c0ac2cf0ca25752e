/*
 * Checks XmlTree, which turns XML text or a file into element records linked to their parent,
 * their first and last child and their siblings. It then reads those records through static
 * queries. Each query takes an element and an optional Error out-parameter that gets a numeric
 * code and a fixed description when the query finds nothing or is given null. The tests cover
 * trimming, attributes, CDATA, dotted path queries, input that stops partway, chunked record
 * allocation, and the gzip helpers from XmlTreeData, including parsing a gzipped file.
 */
#include "net/xml/XmlTree.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "net/xml/XmlTreeData.h"

using net::_XmlTreeElement;
using net::XmlTree;

namespace {

// Records the parse error as a test failure but still returns null, so each caller's ASSERT_TRUE
// stops the test.
std::unique_ptr<XmlTree> parse(std::string_view text) {
    auto tree = XmlTree::newXmlTreeWithXMLString(text);
    EXPECT_TRUE(tree) << (tree ? "" : tree.error().description);
    // Moving out of the result hands the tree's ownership to the caller.
    return tree ? std::move(tree).value() : nullptr;
}

std::string text(const _XmlTreeElement* element) { return std::string(XmlTree::textForElement(element)); }

}  // namespace

TEST(XmlTree, WalksChildrenAndSiblingsByName) {
    // The c between the two b elements makes nextSiblingNamed skip an element with a different
    // name.
    auto tree = parse("<a><b>x</b><c/><b>y</b></a>");
    ASSERT_TRUE(tree);
    _XmlTreeElement* root = tree->rootXMLElement();
    EXPECT_EQ(XmlTree::elementName(root), "a");
    _XmlTreeElement* first = XmlTree::childElementNamed("b", root);
    ASSERT_TRUE(first);
    EXPECT_EQ(text(first), "x");
    _XmlTreeElement* second = XmlTree::nextSiblingNamed("b", first);
    ASSERT_TRUE(second);
    EXPECT_EQ(text(second), "y");
    // The sibling links join every element in order, not just those sharing a name: the second b
    // points back to c.
    EXPECT_EQ(second->previousSiblingElement, XmlTree::childElementNamed("c", root));
    EXPECT_EQ(second->parentElement, root);
    EXPECT_EQ(root->lastChildElement, second);
}

TEST(XmlTree, TrimsTextAndDropsTextOfMixedContent) {
    // w has whitespace around a word, m mixes text with a child element, and n holds only
    // whitespace.
    auto tree = parse("<r><w>  word \n</w><m>before<i>in</i>after</m><n>\t \n</n></r>");
    ASSERT_TRUE(tree);
    _XmlTreeElement* root = tree->rootXMLElement();
    EXPECT_EQ(text(XmlTree::childElementNamed("w", root)), "word");
    net::Error error;
    // Mixed content gives empty text plus kElementTextIsNil, while n further down trims to an
    // empty string.
    EXPECT_EQ(XmlTree::textForElement(XmlTree::childElementNamed("m", root), &error), "");
    EXPECT_EQ(error.code, XmlTree::kElementTextIsNil);
    EXPECT_EQ(error.description, "Element text is nil");
    EXPECT_EQ(text(XmlTree::childElementNamed("n", root)), "");
}

TEST(XmlTree, ReadsAttributesInDocumentOrder) {
    // The element has spaces around =, single quotes, and an attribute with no value.
    auto tree = parse("<r><e one = 'single' two=\"double\" bare/></r>");
    ASSERT_TRUE(tree);
    _XmlTreeElement* e = XmlTree::childElementNamed("e", tree->rootXMLElement());
    ASSERT_TRUE(e);
    std::vector<std::pair<std::string, std::string>> seen;
    XmlTree::iterateAttributesOfElement(e, [&](net::_XmlTreeAttribute*, std::string_view name, std::string_view value) {
        seen.emplace_back(name, value);
    });
    const std::vector<std::pair<std::string, std::string>> want = {{"one", "single"}, {"two", "double"}};
    // The valueless bare attribute is not reported by iteration, and the other two appear in
    // document order.
    EXPECT_EQ(seen, want);
    EXPECT_EQ(XmlTree::valueOfAttributeNamed("two", e), "double");
    net::Error error;
    // The bare attribute also counts as missing for a lookup, which returns nullopt and sets
    // kAttributeNotFound.
    EXPECT_EQ(XmlTree::valueOfAttributeNamed("bare", e, &error), std::nullopt);
    EXPECT_EQ(error.code, XmlTree::kAttributeNotFound);
    EXPECT_EQ(error.description, "Attribute not found");
}

TEST(XmlTree, KeepsEntitiesAndUnwrapsCdata) {
    auto tree = parse("<r><amp>&amp;</amp><c><![CDATA[<b>bold</b>]]></c><v a=\"<![CDATA[x\"y]]>\"/></r>");
    ASSERT_TRUE(tree);
    _XmlTreeElement* root = tree->rootXMLElement();
    // Entities are kept verbatim: the text is the literal &amp;, not &.
    EXPECT_EQ(text(XmlTree::childElementNamed("amp", root)), "&amp;");
    _XmlTreeElement* c = XmlTree::childElementNamed("c", root);
    ASSERT_TRUE(c);
    EXPECT_EQ(text(c), "<b>bold</b>");
    // Tags inside CDATA stay text and never become child elements.
    EXPECT_EQ(c->firstChildElement, nullptr);
    // CDATA inside an attribute lets a double quote sit within a double-quoted value.
    EXPECT_EQ(XmlTree::valueOfAttributeNamed("a", XmlTree::childElementNamed("v", root)), "x\"y");
}

TEST(XmlTree, SkipsCommentsAndDeclarationsBeforeTheRoot) {
    auto tree = parse("<?xml version=\"1.0\"?>\n<!-- list of pages -->\n<!DOCTYPE pages>\n<pages><p>1</p></pages>");
    ASSERT_TRUE(tree);
    EXPECT_EQ(XmlTree::elementName(tree->rootXMLElement()), "pages");
    EXPECT_EQ(text(XmlTree::childElementNamed("p", tree->rootXMLElement())), "1");
}

TEST(XmlTree, AllocatesRecordsInChunksOfAHundred) {
    std::string doc = "<root>";
    // 249 children plus the root make 250 elements. At 100 records per chunk, that needs 3 chunks.
    for (int i = 1; i < 250; ++i) doc += "<e>" + std::to_string(i) + "</e>";
    doc += "</root>";
    auto tree = parse(doc);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->elementChunkCount(), 3u);
    int count = 0;
    // Walking the whole sibling chain shows that order and links hold across the chunk boundaries
    // at 100 and 200.
    for (_XmlTreeElement* e = tree->rootXMLElement()->firstChildElement; e; e = e->nextSiblingElement) {
        ++count;
        EXPECT_EQ(text(e), std::to_string(count));
    }
    EXPECT_EQ(count, 249);
}

TEST(XmlTree, ReportsEmptyInputAndMissingElements) {
    // Empty input fails with code 1. Text with no element at all fails with code 2.
    auto empty = XmlTree::newXmlTreeWithXMLString("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, 1);
    EXPECT_EQ(empty.error().description, "Data is nil");
    auto noElement = XmlTree::newXmlTreeWithXMLString("just text");
    ASSERT_FALSE(noElement);
    EXPECT_EQ(noElement.error().code, 2);
    EXPECT_EQ(noElement.error().description, "Decode failure");
    EXPECT_EQ(noElement.error().domain, net::kXmlTreeErrorDomain);
}

TEST(XmlTree, QueriesReportMissingArguments) {
    auto tree = parse("<a><b/></a>");
    ASSERT_TRUE(tree);
    struct Case { const char* what; std::function<void(net::Error*)> query; int code; const char* description; };
    const Case cases[] = {
        {"no name", [&](net::Error* e) { XmlTree::childElementNamed(nullptr, tree->rootXMLElement(), e); }, 12,
         "Parameter name is nil"},
        {"no match", [&](net::Error* e) { XmlTree::childElementNamed("zz", tree->rootXMLElement(), e); }, 7,
         "Element not found"},
        {"no parent", [&](net::Error* e) { XmlTree::childElementNamed("b", nullptr, e); }, 5, "Element is nil"},
        {"no sibling", [&](net::Error* e) { XmlTree::nextSiblingNamed("b", tree->rootXMLElement()->firstChildElement, e); },
         7, "Element not found"},
        {"no attribute", [&](net::Error* e) { XmlTree::attributeValue(nullptr, e); }, 9, "Attribute is nil"},
        {"no element name", [&](net::Error* e) { XmlTree::elementName(nullptr, e); }, 5, "Element is nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net::Error error;
        c.query(&error);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.description, c.description);
    }
    // A code with no description of its own gets the fallback text.
    EXPECT_EQ(XmlTree::errorTextForCode(99), "No Error Description!");
}

TEST(XmlTree, IteratesDottedPathsAndWildcards) {
    auto tree = parse("<book><ch><p>1</p><p>2</p><q>x</q></ch><ch><p>3</p></ch><end/></book>");
    ASSERT_TRUE(tree);
    struct Case { const char* query; const char* want; };
    // As these expectations show, ch.p gives 12 and not 123, so a named step before the last
    // follows only the first ch. A * in that position visits every child, and the last step yields
    // every match: ch.* gives 12x and ch gives both ch elements.
    const Case cases[] = {{"ch.p", "12"}, {"*.p", "123"}, {"ch.*", "12x"}, {"ch", "ch ch "}, {"none.p", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::string seen;
        XmlTree::iterateElementsForQuery(c.query, tree->rootXMLElement(), [&](_XmlTreeElement* e) {
            // An element with children adds its name and a space, and a leaf adds its text, so "ch
            // ch " means two matches.
            seen += e->firstChildElement ? std::string(XmlTree::elementName(e)) + " " : text(e);
        });
        EXPECT_EQ(seen, c.want);
    }
}

TEST(XmlTree, StopsAtTheEndOfUnterminatedConstructs) {
    struct Case { const char* doc; const char* root; };
    // Parsing stops at the end of the input and keeps the root opened so far. An opening tag that
    // never finishes, as in "<a" or "<", leaves no element, so creating the tree fails.
    const Case cases[] = {
        {"<a><!-- never closed", "a"},
        {"<a><![CDATA[never closed", "a"},
        {"<a><![CDATA[x]]>", "a"},             // no tag after the section
        {"<a><b x=\"<![CDATA[never", "a"},
        {"<a><b x='open", "a"},
        {"<a", nullptr},
        {"<", nullptr},
        {"<a><![CDATA[]]><![CDATA[", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        auto tree = XmlTree::newXmlTreeWithXMLString(c.doc);
        if (!c.root) {
            EXPECT_FALSE(tree);
            continue;
        }
        ASSERT_TRUE(tree);
        EXPECT_EQ(XmlTree::elementName(tree.value()->rootXMLElement()), c.root);
    }
}

TEST(XmlTree, InvalidUtf8TextReadsAsEmpty) {
    // Bytes that are not valid UTF-8 still parse, and the element's text reads as empty.
    auto tree = parse("<a>\xff\xfe</a>");
    ASSERT_TRUE(tree);
    EXPECT_EQ(text(tree->rootXMLElement()), "");
}

TEST(XmlTreeData, GzipRoundTripsAndBundledGzFilesAreInflated) {
    std::string doc = "<pages>";
    // 2000 entries make a large, repetitive document with non-ASCII bytes in every title.
    for (int i = 0; i < 2000; ++i) doc += "<page title=\"\xe7\xac\xac" + std::to_string(i) + "\">p" + std::to_string(i) + ".xhtml</page>";
    doc += "</pages>";
    auto gzip = net::gzipDeflate(net::bytesOf(doc));
    ASSERT_TRUE(gzip);
    // 0x1f is the first byte of the gzip magic number.
    EXPECT_EQ((*gzip)[0], 0x1f);
    auto inflated = net::gzipInflate(*gzip);
    ASSERT_TRUE(inflated);
    EXPECT_EQ(net::textOf(*inflated), doc);
    // Half a stream fails to inflate, while empty input inflates to empty bytes rather than an
    // error.
    EXPECT_FALSE(net::gzipInflate(net::ByteView(gzip->data(), gzip->size() / 2)));   // cut short
    EXPECT_EQ(net::gzipInflate({}), net::Bytes());

    TempDir dir;
    writeFile(dir / "pages.xml.gz", *gzip);
    // The file holds gzip bytes, so a successful parse shows the .gz file was inflated first.
    auto tree = XmlTree::newXmlTreeWithXMLFile(dir / "pages.xml.gz");
    ASSERT_TRUE(tree);
    EXPECT_EQ(XmlTree::elementName(tree.value()->rootXMLElement()), "pages");
    auto missing = XmlTree::newXmlTreeWithXMLFile(dir / "missing.xml");
    ASSERT_FALSE(missing);
    // A missing file fails with code 4, and the error carries the path it tried.
    EXPECT_EQ(missing.error().code, 4);
    EXPECT_EQ(missing.error().filePath, (dir / "missing.xml").string());
}
