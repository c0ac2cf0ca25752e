// The knowledge map's reading of a mind-map reply on arbitrary text, and the layout built from
// it: the text is parsed and mapped as the screen does, laid out, and every node unfolded column
// by column (then the first folded again). Nothing may crash, and every box the layout places
// lies inside the map area, where dragging can reach it. Text metrics are the fixed ones, so a
// run is fast and repeatable.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <shell/ImageResources.h>

#include "KnowledgeMapTestSupport.h"
#include "knowledgemap/model/JsonParser.h"
#include "knowledgemap/model/Models.h"
#include "knowledgemap/view/KnowledgeMapView.h"
#include "knowledgemap/view/LinesService.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"

using namespace knowledgemap;

namespace {

// Groups unfolded at most per input: a wide tree would otherwise make a run of seconds.
constexpr size_t kMostGroups = 400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        shell::addImageResources();
        ui::Screen::setMain({320, 568});
        ui::TextMeasurer::setCurrent(ui::TextMeasurer::fixed());
        return true;
    }();
    (void)started;

    const JsonParser parser;
    const auto parsed = parser.parser(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    MappingResult result = parser.toObjecta(*parsed, "KMap", mindMapPropertyMap());

    auto map = std::make_shared<KnowledgeMapView>(ui::Rect{0, 0, 320, 568});
    map->update(std::move(result));
    if (map->views().empty()) return 0;
    if (!knowledgemap::testing::firstBoxOutsideMap(*map).empty()) std::abort();
    for (size_t g = 0; g < map->views().size() && g < kMostGroups; ++g) {
        const auto group = map->views()[g];
        const auto members = *group->lineServices;
        for (const auto& member : members)
            if (member->contractInfo && !member->currentStatus) map->unfold(member, group, member->isLeft);
    }
    if (!knowledgemap::testing::firstBoxOutsideMap(*map).empty()) std::abort();
    const auto first = map->views().front();
    for (const auto& member : *first->lineServices)
        if (member->contractInfo && member->currentStatus) {
            map->fold(member, first, member->isLeft);
            break;
        }
    map->keepGroupsNear({0, 0}, 1.0f, {320, 568});
    map->clear();
    return 0;
}
