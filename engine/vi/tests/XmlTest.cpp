/*
 * Tests VXmlParse by flattening each parsed tree into compact text with Shape and comparing it
 * with an expected string. Parsed owns the root and hands it to VXmlFree when it goes out of
 * scope, even when the root is null. Each test first makes sure the engine base was started once,
 * through the fixture's SetUp. The cases cover declarations, attributes, comments, input that
 * breaks the rules mid-way and very deep nesting.
 */
#include <gtest/gtest.h>

#include <string>

#include "ViTestSupport.h"
#include "vi/com/util/xml/VXml.h"

using namespace _tavin_vi;
using vitest::U16;

namespace {

// The tree as text: element(children), text "t", attribute @name=value, comment !c.
std::u16string Shape(const VXmlNode* node) {
    std::u16string out;
    // Siblings are walked through next and joined by spaces, and children recurse. An attribute's
    // value is its child text node, so an attribute with no value prints as "@k=" with nothing
    // after it. Comments and any other kind print behind '!'.
    for (; node; node = node->next) {
        if (!out.empty()) out += u" ";
        switch (node->kind) {
            case VXml_Element: out += U16(node->text) + u"(" + Shape(node->child) + u")"; break;
            case VXml_Text: out += u"\"" + U16(node->text) + u"\""; break;
            case VXml_Attribute: out += u"@" + U16(node->text) + u"=" + Shape(node->child); break;
            default: out += u"!" + U16(node->text); break;
        }
    }
    return out;
}

struct Parsed {
    // The literal becomes a CVString before parsing. The result may be null for empty input.
    explicit Parsed(const char16_t* text) : root(VXmlParse(CVString(vitest::W(text)))) {}
    ~Parsed() { VXmlFree(root); }
    VXmlNode* root;
};

class XmlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vitest::EngineStarted()); }
};

TEST_F(XmlTest, DeclarationRootAttributesAndChildren) {
    // The declaration becomes an element named "?xml", a sibling of the root element.
    // Single-quoted and unquoted values read the same as double-quoted ones.
    Parsed p(u"<?xml version=\"1.0\" encoding='utf-8'?>\n<wml lang=en>\n  <card id=\"c1\">Hi there </card>\n</wml>");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(Shape(p.root),
              u"?xml(@version=\"1.0\" @encoding=\"utf-8\") wml(@lang=\"en\" card(@id=\"c1\" \"Hi there \"))");
    // The declaration and wml are elements, while wml's first child is the lang attribute node.
    EXPECT_FALSE(VXmlIsNotElement(p.root));
    EXPECT_FALSE(VXmlIsNotElement(p.root->next));
    EXPECT_TRUE(VXmlIsNotElement(p.root->child));
}

TEST_F(XmlTest, TheTreeSoFarIsReturnedWhenTheRulesBreak) {
    struct Case {
        const char16_t* text;
        const char16_t* shape;
    } cases[] = {
        {u"<a><b>x</B></A>", u"a(b(\"x\"))"},               // closing names ignore case
        {u"<a><b>x</c><d/></a>", u"a(b(\"x\"))"},           // a wrong closing name stops
        {u"<a><!-- note --><b/><!DOCTYPE x></a>", u"a(! note  b() !DOCTYPE x)"},
        {u"<a k=v/>", u"a(@k=\"v\")"},                       // unquoted value
        {u"<a k/><b/>", u"a(@k=)"},                          // attribute without '=' stops
        {u"<a k=\"open", u"a(@k=)"},                         // unterminated value ends the text
        {u"<a><b>", u"a(b())"},                              // unclosed elements end there
        {u"</a>", u""},
        {u"text only", u"\"text only\""},
        {u"<a>?></a>", u"a(\"?>\")"},
        {u"<a ?>", u"a()"},                                  // only a '?' element ends with "?>"
    };
    // The parser stops at the first broken rule and keeps the tree built up to there. For example,
    // after </c> the <d/> is never added.
    for (const Case& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(Shape(p.root), c.shape) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    // An empty CVString gives no tree at all.
    EXPECT_EQ(VXmlParse(CVString()), nullptr);
}

TEST_F(XmlTest, DeepDocumentsParseAndFreeWithoutRecursion) {
    std::u16string text;
    // 200000 unclosed <e> tags each nest inside the one before. The depth is counted by walking
    // child links in a loop, and Parsed's destructor frees the whole chain.
    for (int i = 0; i < 200000; ++i) text += u"<e>";
    Parsed p(text.c_str());
    int depth = 0;
    for (const VXmlNode* n = p.root; n; n = n->child) ++depth;
    EXPECT_EQ(depth, 200000);
}

}  // namespace
