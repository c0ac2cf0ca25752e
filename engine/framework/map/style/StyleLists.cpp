/*
 * Loads three JSON lists from the resource pack, point styles, line styles and an id-to-image map,
 * and answers lookups by position or by id. Load reads each list as zero-terminated text, parses
 * it with CJsonTree and walks the array's children. The Take helpers write a field only when the
 * member exists with the right type, and one record is reused across the loop, so an item inherits
 * every field it lacks from the item before it. Load frees first and stops at the first list that
 * fails, keeping the lists already read.
 */
#include "framework/map/style/StyleLists.h"

#include <cfloat>
#include <vector>

#include "framework/map/style/JsonTree.h"
#include "framework/map/style/ResPackReader.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;
using _tavin_vi::VJson;

// The entry as zero-terminated text; false when it is missing, empty or unreadable.
bool ReadListText(const CResPackReader& pack, const char* name, std::vector<char>& text) {
    const uint32_t length = pack.GetEntryLength(CVString(name));
    // A zero length and the kNoEntry sentinel are both rejected before anything is allocated.
    if (length == 0 || length == CResPackReader::kNoEntry) return false;
    // One byte more than the entry, all zero, so the text read into it always ends in a zero byte
    // for the parser.
    text.assign(size_t(length) + 1, '\0');
    return pack.ReadEntry(CVString(name), text.data(), length) != 0;
}

bool IsArray(const VJson* node) { return node && node->type == _tavin_vi::VJson_Array; }

// Keeps value when item has no number under key.
template <class T>
void TakeInteger(VJson* item, const char* key, T& value) {
    const VJson* number = _tavin_vi::VJson_GetObjectItem(item, key);
    // The number goes through uint32_t before T, so a too-large or negative value wraps: 70000
    // into a uint16_t gives 4464, and -1 gives 65535.
    if (number && number->type == _tavin_vi::VJson_Number) value = T(uint32_t(number->valueint));
}

void TakeFloat(VJson* item, const char* key, float& value) {
    const VJson* number = _tavin_vi::VJson_GetObjectItem(item, key);
    if (!number || number->type != _tavin_vi::VJson_Number) return;
    const double v = number->valuedouble;
    // Clamping keeps the double inside float range before narrowing, since converting an
    // out-of-range double to float is undefined; 1e300 becomes FLT_MAX.
    value = float(v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : v);
}

// The text of a string member without its first character; keeps name otherwise.
void TakeImageName(VJson* item, const char* key, CVString& name) {
    const VJson* text = _tavin_vi::VJson_GetObjectItem(item, key);
    if (!text || text->type != _tavin_vi::VJson_String || !text->valuestring) return;
    name = CVString(text->valuestring);
    // Only the first character is dropped, whatever it is.
    name.Delete(0, 1);
}

uint32_t PackedColour(uint32_t r, uint32_t g, uint32_t b, float opacity) {
    // The opacity is clamped to 0..1 and scaled: 0.5 gives 127.5, which the cast below truncates
    // to 127.
    const float alpha = opacity <= 0 ? 0.0f : opacity >= 1 ? 255.0f : opacity * 255.0f;
    // Red takes the lowest byte: r 255, g 0, b 0 at opacity 1 packs to 0xFF0000FF.
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | uint32_t(alpha) << 24;
}

}  // namespace

int CStyleLists::Load(const CResPackReader& pack) {
    // Freeing first keeps a second Load from appending to the lists of the first.
    Free();
    std::vector<char> text;
    if (!ReadListText(pack, "point.sty", text)) return 0;
    CJsonTree points(text.data());
    if (!IsArray(points.root)) return 0;
    // Declared outside the loop, so an item without "width" keeps the width of the item before it.
    tagPointStyle point;
    for (VJson* item = points.root->child; item; item = item->next) {
        TakeInteger(item, "id", point.id);
        TakeInteger(item, "srcID", point.srcID);
        TakeInteger(item, "width", point.width);
        TakeInteger(item, "height", point.height);
        points_.push_back(point);
    }

    if (!ReadListText(pack, "line.sty", text)) return 0;
    CJsonTree lines(text.data());
    if (!IsArray(lines.root)) return 0;
    tagLineStyle line;
    // The colour parts also carry over between items, like the record fields.
    uint32_t r = 0, g = 0, b = 0;
    for (VJson* item = lines.root->child; item; item = item->next) {
        TakeInteger(item, "id", line.id);
        TakeInteger(item, "r", r);
        TakeInteger(item, "g", g);
        TakeInteger(item, "b", b);
        TakeInteger(item, "weight", line.weight);
        TakeInteger(item, "endcap", line.endcap);
        TakeFloat(item, "opacity", line.opacity);
        TakeInteger(item, "startArrow", line.startArrow);
        TakeInteger(item, "endArrow", line.endArrow);
        TakeInteger(item, "dashstyle", line.dashstyle);
        // The alpha comes from the opacity in effect for this item, which may be carried over.
        line.colour = PackedColour(r, g, b, line.opacity);
        lines_.push_back(line);
    }

    if (!ReadListText(pack, "imgres.cfg", text)) return 0;
    CJsonTree images(text.data());
    if (!IsArray(images.root)) return 0;
    // The id carries over too, so an item without "id" replaces the image stored by the previous
    // item.
    uint32_t id = 0;
    CVString name;
    for (VJson* item = images.root->child; item; item = item->next) {
        TakeInteger(item, "id", id);
        TakeImageName(item, "src", name);
        // A repeated id replaces the earlier entry, and the unique_ptr destroys the earlier image.
        images_[id] = std::make_unique<tagImageRes>(name);
    }
    return 1;
}

void CStyleLists::Free() {
    points_.clear();
    lines_.clear();
    images_.clear();
}

tagImageRes* CStyleLists::GetPointImage(int position) {
    // Positions are 1-based: with 3 point styles, 3 reads points_[2], while 0 and 4 give null.
    if (position < 1 || size_t(position) > points_.size()) return nullptr;
    // The point style's srcID is the key into the image map; a srcID with no image gives null.
    const auto image = images_.find(points_[size_t(position) - 1].srcID);
    return image == images_.end() ? nullptr : image->second.get();
}

const tagLineStyle* CStyleLists::GetLineStyle(uint32_t id) const {
    // The id is an offset into the list, not a match on the items' "id" fields: 60 gives
    // lines_[0]. The first test keeps the unsigned subtraction from wrapping.
    if (id < 60 || id - 60 >= lines_.size()) return nullptr;
    return &lines_[id - 60];
}

}  // namespace _tavin_framework
