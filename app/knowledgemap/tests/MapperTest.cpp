#include <foundation/Files.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KnowledgeMapTestSupport.h"
#include "knowledgemap/model/JsonParser.h"
#include "knowledgemap/model/Models.h"

namespace knowledgemap {
namespace {

using testing::mapDocument;
using testing::rootOf;

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(MIRAVEL_FIXTURES) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

MappingResult mapText(const std::string& text) {
    const JsonParser parser;
    const auto parsed = parser.parser(text);
    const foundation::Value none;
    return parser.toObjecta(parsed ? *parsed : none, "KMap", mindMapPropertyMap());
}

std::shared_ptr<KMap> kmapOf(const MappingResult& result) {
    return result.empty() ? nullptr : std::dynamic_pointer_cast<KMap>(result.back().object);
}

// A node holding `child`, built without copying the levels below.
foundation::Value wrap(foundation::Value child) {
    foundation::Value parent = testing::node("n");
    parent.mutableMembers()->find("children")->append(std::move(child));
    return parent;
}

TEST(Mapper, SampleDocumentMapsToRootArrayThenKMap) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    const MappingResult result = mapText(readFixture("sample-mind-map.json"));
    ASSERT_EQ(result.size(), 2u);
    ASSERT_TRUE(result[0].isArray());
    ASSERT_EQ(result[0].items.size(), 1u);
    const auto kmap = kmapOf(result);
    ASSERT_TRUE(kmap);
    EXPECT_EQ(kmap->id, "m1");
    EXPECT_EQ(kmap->title, "T");
    EXPECT_EQ(kmap->mindmap, "");   // an object becomes the tree, not the field

    const auto root = rootOf(result);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, "r");
    EXPECT_EQ(root->branchColor, "72ff00");
    ASSERT_TRUE(root->text && root->text->font);
    EXPECT_EQ(root->text->caption, "Topic");
    EXPECT_EQ(root->text->font->weight, "bold");
    EXPECT_EQ(root->text->font->size.intValue(), 18);
    EXPECT_EQ(root->text->font->color, "000000");

    // Document order at every depth; a bare number among the children makes no node.
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(root->children[0]->id, "a");
    EXPECT_EQ(root->children[1]->id, "b");
    EXPECT_EQ(root->children[2]->id, "c");
    ASSERT_EQ(root->children[0]->children.size(), 2u);
    EXPECT_EQ(root->children[0]->children[1]->id, "a2");
    EXPECT_EQ(root->children[0]->children[1]->branchColor, "00e4ff");
    EXPECT_TRUE(root->children[1]->children.empty());

    // Captions are measured as the text is set (bold 18: ASCII advances 9, a line is 21.6 high).
    EXPECT_EQ(root->hight, 21);
    EXPECT_EQ(root->width, 5 * 9 + 10);
    // A text without a caption measures as an empty one.
    EXPECT_EQ(root->children[2]->hight, 0);
    EXPECT_EQ(root->children[2]->width, 10);
    // Layout bookkeeping stays zero until the layout runs.
    EXPECT_EQ(root->subNum, 0);
    EXPECT_EQ(root->totalHight, 0);
}

TEST(Mapper, DocumentsWithoutAUsableMindMapGiveOnlyTheKMap) {
    struct Case {
        const char* what;
        std::string text;
        size_t entries;
        const char* mindmapField;
    };
    const Case cases[] = {
        {"no mindmap member", R"({"id":"x","title":"t"})", 1, ""},
        {"mindmap as text", R"({"id":"x","mindmap":"draft"})", 1, "draft"},
        {"not JSON", "思维导图正在生成", 1, ""},
        {"empty text", "", 1, ""},
        {"mindmap without root", R"({"id":"x","mindmap":{"other":1}})", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MappingResult result = mapText(c.text);
        ASSERT_EQ(result.size(), c.entries);
        const auto kmap = kmapOf(result);
        ASSERT_TRUE(kmap);
        EXPECT_EQ(kmap->mindmap, c.mindmapField);
    }
    // Without "root" the tree is one node with every field empty.
    const auto root = rootOf(mapText(R"({"mindmap":{"other":1}})"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, "");
    EXPECT_FALSE(root->text);
    EXPECT_TRUE(root->children.empty());
}

TEST(Mapper, MapEntriesWithOtherThanOneElementAreIgnored) {
    PropertyMap map = mindMapPropertyMap();
    map["text_method"] = {"setTextToChildren:", "again"};
    map["children"] = {};
    const foundation::Value doc = testing::document(testing::node("r", {testing::node("a")}));
    const auto root = rootOf(JsonParser().toObjecta(doc, "KMap", map));
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->text);
    EXPECT_TRUE(root->children.empty());
}

TEST(Mapper, SimpleVariantBuildsNoSubObjects) {
    const foundation::Value doc = testing::node("r", {testing::node("a")});
    const MappingResult single = JsonParser().toObject(doc, "Children", mindMapPropertyMap());
    ASSERT_EQ(single.size(), 1u);
    const auto root = std::dynamic_pointer_cast<Children>(single.front().object);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, "r");
    EXPECT_FALSE(root->text);
    EXPECT_TRUE(root->children.empty());
    // An array maps as the entry point maps it: one object per element, sub-objects built.
    const MappingResult many = JsonParser().toObject(foundation::Value::array({doc, doc}), "Children", mindMapPropertyMap());
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<Children>(many[1].object)->children.size(), 1u);
}

TEST(Mapper, RefusesDocumentsNestedBeyondTheLimit) {
    // 10,000 levels: the parser refuses the text, so the map is a data error.
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += R"({"children":[)";
    for (int i = 0; i < 10000; ++i) deep += "]}";
    EXPECT_EQ(mapText(R"({"mindmap":{"root":)" + deep + "}}").size(), 1u);

    // A value built in code past the mapper's own limit maps to nothing either.
    foundation::Value nested = testing::node("leaf");
    for (size_t level = 0; level < JsonParser::kMaxDepth / 2; ++level) nested = wrap(std::move(nested));
    const MappingResult result = mapDocument(testing::document(nested));
    EXPECT_EQ(result.size(), 1u);

    // Just inside the limit the whole chain is built.
    foundation::Value chain = testing::node("leaf");
    for (int level = 0; level < 100; ++level) chain = wrap(std::move(chain));
    auto cursor = rootOf(mapDocument(testing::document(chain)));
    int depth = 0;
    for (; cursor && !cursor->children.empty(); cursor = cursor->children.front()) ++depth;
    EXPECT_EQ(depth, 100);
}

TEST(Models, CaptionsMeasureInsideTheLabelBox) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    Children node;
    auto text = std::make_shared<Text>();
    text->caption = std::string(300, 'x');   // 9 points a character: 31 per 280-point line, 10 lines
    node.setTextToChildren(text);
    EXPECT_EQ(node.width, 279 + 10);
    EXPECT_EQ(node.hight, 194);   // the nine whole lines of 21.6 that fit 200
    EXPECT_LE(node.width, 290);
}

TEST(Models, ModelsAreMadeAndFilledByName) {
    const ModelRegistry& registry = ModelRegistry::knowledgeMapModels();
    for (const char* name : {"KMap", "Children", "Text", "Font"}) EXPECT_TRUE(registry.make(name)) << name;
    EXPECT_FALSE(registry.make("Root"));

    auto node = std::dynamic_pointer_cast<Children>(registry.make("Children"));
    node->setValueForKey("id", "n1");
    node->setValueForKey("hight", 12);
    node->setValueForKey("nothing", "ignored");
    node->setValueForKey("branchColor", 42);   // a number where a text belongs is ignored
    EXPECT_EQ(node->id, "n1");
    EXPECT_EQ(node->hight, 12);
    EXPECT_EQ(node->branchColor, "");
    node->setValueForKey("id", foundation::Value());
    EXPECT_EQ(node->id, "");
}

}  // namespace
}  // namespace knowledgemap
