// The knowledge-map models: the document (KMap), its topic nodes (Children), a node's label
// (Text) and the label's font record (Font). The mapper fills them by name; the layout engine
// keeps its bookkeeping in the numeric fields of Children.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "knowledgemap/model/ModelObject.h"

namespace knowledgemap {

class Font final : public ModelObject {
public:
    std::string style;
    std::string weight;
    std::string decoration;
    foundation::Value size;   // a number, as the JSON parser delivers it
    std::string color;

    void setValueForKey(std::string_view key, const foundation::Value& value) override;
};

class Text final : public ModelObject {
public:
    std::string caption;
    std::shared_ptr<Font> font;

    // The adder of the "font" member.
    void setFontToText(std::shared_ptr<Font> font);

    void setValueForKey(std::string_view key, const foundation::Value& value) override;
    void performAdder(std::string_view selector, std::shared_ptr<ModelObject> argument) override;
};

// One topic. A node owns its text and its children; `parent` is a back reference set by the
// layout engine (null for the root), valid while the tree above it lives.
class Children final : public ModelObject {
public:
    std::string id;
    std::string branchColor;   // kept as read; the drawing takes branch colours from a palette
    std::shared_ptr<Text> text;
    std::vector<std::shared_ptr<Children>> children;
    int64_t hight = 0;         // the name box, measured when the text is set
    int64_t width = 0;
    int64_t totalHight = 0;    // the subtree, computed by the layout engine
    int64_t totalWidth = 0;
    Children* parent = nullptr;
    int64_t totalSubNum = 0;   // descendants
    int64_t subNum = 0;        // direct children
    int64_t levelNum = 0;      // levels below the node
    int64_t lastNodeNum = 0;   // leaves below the node

    // The adder of the "children" member: appends, so document order is kept.
    void setChildrenToArray(std::shared_ptr<Children> child);
    // The adder of the "text" member: stores the text and measures its caption for the name box
    // (bold system font of 18 points, 280 x 200 box, breaks between characters; width + 10).
    void setTextToChildren(std::shared_ptr<Text> text);

    // The label text, empty when the node has none.
    const std::string& caption() const;

    void setValueForKey(std::string_view key, const foundation::Value& value) override;
    void performAdder(std::string_view selector, std::shared_ptr<ModelObject> argument) override;
};

class KMap final : public ModelObject {
public:
    std::string mindmap;   // only when the document's "mindmap" member is a text
    std::string id;
    std::string title;

    void setValueForKey(std::string_view key, const foundation::Value& value) override;
};

// Two shapes of the model package that nothing builds; kept as plain records.
struct Root {
    std::string id;
    std::shared_ptr<Text> text;
    std::string branchColor;
    std::vector<std::shared_ptr<Children>> children;
};

struct Node {
    explicit Node(bool custom = false) { (void)custom; }   // initCustom: ignores its flag
    std::string nodeName;
    std::vector<std::shared_ptr<Node>> subNodeEntities;
    std::weak_ptr<Node> parent;
    int64_t levelNum = 0;
    int64_t subNum = 0;
    int64_t totalSubNum = 0;
};

}  // namespace knowledgemap
