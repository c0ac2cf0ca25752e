// Shared by the knowledge-map tests: fixed text metrics, documents built in code, and mapping.
#pragma once

#include <foundation/Value.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "knowledgemap/model/JsonParser.h"
#include "knowledgemap/model/Models.h"
#include "knowledgemap/view/KnowledgeMapView.h"
#include "knowledgemap/view/LinesService.h"
#include "ui/TextMeasurer.h"

namespace knowledgemap::testing {

// Measures captions from a table (any font); other texts as the fixed measurer does.
class TableMeasurer final : public ui::TextMeasurer {
public:
    explicit TableMeasurer(std::map<std::string, ui::Size> sizes) : sizes_(std::move(sizes)) {}
    ui::Size measure(std::string_view utf8, const ui::Font& font, const ui::TextLayoutRequest& request) const override {
        if (auto found = sizes_.find(std::string(utf8)); found != sizes_.end()) return found->second;
        return ui::FixedTextMeasurer().measure(utf8, font, request);
    }
    double lineHeight(const ui::Font& font) const override { return font.pointSize() * 1.2; }

private:
    std::map<std::string, ui::Size> sizes_;
};

// A node object of the mind-map document with the given caption and children.
inline foundation::Value node(const std::string& caption, std::vector<foundation::Value> children = {}) {
    foundation::Value kids = foundation::Value::array();
    for (auto& child : children) kids.append(std::move(child));
    return foundation::Value::dictionary({{"id", caption},
                                          {"branchColor", "72ff00"},
                                          {"text", foundation::Value::dictionary({{"caption", caption}})},
                                          {"children", std::move(kids)}});
}

inline foundation::Value document(foundation::Value root) {
    return foundation::Value::dictionary({{"id", "m"}, {"title", "t"},
                                          {"mindmap", foundation::Value::dictionary({{"root", std::move(root)}})}});
}

inline MappingResult mapDocument(const foundation::Value& doc) {
    return JsonParser().toObjecta(doc, "KMap", mindMapPropertyMap());
}

// The root topic of a mapped document.
inline std::shared_ptr<Children> rootOf(const MappingResult& result) {
    if (result.empty() || !result.front().isArray() || result.front().items.empty()) return nullptr;
    return std::dynamic_pointer_cast<Children>(result.front().items.front().object);
}

// n leaves captioned prefix1 .. prefixN.
inline std::vector<foundation::Value> leaves(const std::string& prefix, int n) {
    std::vector<foundation::Value> out;
    for (int i = 1; i <= n; ++i) out.push_back(node(prefix + std::to_string(i)));
    return out;
}

// The caption of the first node whose box or control the map places outside the map view, where
// dragging cannot reach it; empty when every one lies inside.
inline std::string firstBoxOutsideMap(const KnowledgeMapView& map) {
    const ui::Rect area{0, 0, static_cast<double>(map.leftTotalWidth() + map.rightTotalWidth()),
                        static_cast<double>(map.totalHight() + 2 * kMapTopBand)};
    const auto inside = [&area](const ui::Rect& r) {
        return r.x >= area.x && r.y >= area.y && r.x + r.width <= area.x + area.width &&
               r.y + r.height <= area.y + area.height;
    };
    for (const auto& group : map.views())
        for (const auto& member : *group->lineServices) {
            const ui::Point origin{group->frame.x, group->frame.y};
            if (!inside(member->nodeNameInfo.nameBoxFrame.offsetBy(origin.x, origin.y)) ||
                (member->contractInfo && !inside(member->contractInfo->frame.offsetBy(origin.x, origin.y))))
                return member->children->caption();
        }
    return {};
}

}  // namespace knowledgemap::testing
