/*
 * Builds label looks from style-engine records on first request per style id and level and caches
 * them until the next Reset. It also caches measured text sizes per text key, packing width and
 * height into one pointer-sized map value. Reset must come before Get so that the style interface
 * and file index are set; with no style interface every look is empty.
 */
#include "framework/map/labels/LabelLooks.h"

#include <algorithm>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/text/TextRasterizer.h"

namespace _tavin_framework {

namespace {

// Bucket count of the measure hash table, and the entry count past which the table is emptied
// before the next measurement.
constexpr uint32_t kMeasureBuckets = 4093;
constexpr int kMaxMeasures = 20000;

}  // namespace

void CLabelLooks::Reset(IVStyleInterface* style, int styleFileIndex) {
    style_ = style;
    styleFileIndex_ = styleFileIndex;
    looks_.clear();
}

const tagLabelLook& CLabelLooks::Get(uint32_t styleId, int level) {
    // Style id in the high 32 bits and the level's bits in the low 32: id 7 at level 15 gives
    // 0x000000070000000F, and a negative level cannot spill into the id.
    const uint64_t key = uint64_t(styleId) << 32 | uint32_t(level);
    auto found = looks_.find(key);
    if (found != looks_.end()) return *found->second;
    std::unique_ptr<tagLabelLook> look = Read(styleId, level);
    // Taken before the move: the look lives on the heap, so the reference stays valid inside the
    // map until Reset clears it.
    const tagLabelLook& kept = *look;
    looks_.emplace(key, std::move(look));
    return kept;
}

std::unique_ptr<tagLabelLook> CLabelLooks::Read(uint32_t styleId, int level) {
    auto look = std::make_unique<tagLabelLook>();
    // An empty look is still cached by Get, so a missing style interface is not retried per label.
    if (!style_) return look;
    if (auto* point = StyleRecordAs<tagImageRes>(style_->GetStyle(styleId, level, kStyleKindPoint, styleFileIndex_))) {
        // Insets are copied whenever the record has a name, even when the image fails to decode
        // and hasIcon stays false.
        if (point->kind == kStyleKindPoint && !point->name.IsEmpty()) {
            look->icon.kind = tagLabelStyle::kImage;
            look->icon.image.name = point->name;
            // Decoded once for its size; the pixels stay for the texture cache to take.
            if (style_->GetImage(look->icon.image)) {
                look->hasIcon = true;
                look->iconWidth = look->icon.image.width;
                look->iconHeight = look->icon.image.height;
            }
            look->shield.shield = point->stretchable;
            look->shield.left = point->StretchInset(0);
            look->shield.right = point->StretchInset(1);
            look->shield.top = point->StretchInset(2);
            look->shield.bottom = point->StretchInset(3);
        }
    }
    if (auto* text = StyleRecordAs<TextStyle>(style_->GetStyle(styleId, level, kStyleKindText, styleFileIndex_))) {
        look->hasText = true;
        look->text.kind = tagLabelStyle::kText;
        look->text.textColour = text->textColour;
        look->text.haloColour = text->haloColour;
        look->text.backgroundColour = text->backgroundColour;
        // The font size fits a byte: a style size of 300 becomes 255.
        look->text.fontSize = uint8_t(std::min<uint32_t>(text->size, 255));
        look->text.haloWidth = text->extraBytes[0];
        look->textSize = int32_t(look->text.fontSize);
        look->textColour = text->textColour;
        look->haloColour = text->haloColour;
    }
    return look;
}

CTextMeasures::CTextMeasures() { sizes_.InitHashTable(kMeasureBuckets, false); }

bool CTextMeasures::Get(const _tavin_vi::CVString& textKey, const tagLabelName& text, uint32_t fontSize,
                        uint32_t& width, uint32_t& height) {
    const float density = GetDisplayDensityScale();
    // Stored sizes depend on the density, so a density change empties the table; the count check
    // bounds its growth.
    if (density != density_ || sizes_.GetCount() > kMaxMeasures) {
        sizes_.RemoveAll();
        density_ = density;
    }
    void* packed = nullptr;
    if (!sizes_.Lookup(textKey.GetBuffer(), packed)) {
        int w = 0, h = 0;
        // As the label texture will be drawn: at the font size times the density, its
        // sizes then taken back to logical pixels.
        if (!MeasureTextBitmap(NameText(text).GetBuffer(), int(float(fontSize) * density), &w, &h)) return false;
        // Measured at the font size times the density, then divided back: size 12 at density 2 is
        // measured at 24, and a width of 96 becomes 48. Each side is capped at 0xFFFF to fit 16
        // bits.
        const uint32_t logicalW = std::min(uint32_t(float(w) / density), 0xFFFFu);
        const uint32_t logicalH = std::min(uint32_t(float(h) / density), 0xFFFFu);
        // Width in the low 16 bits, height in the high 16: 120 x 30 packs as 0x001E0078.
        packed = reinterpret_cast<void*>(uintptr_t(logicalW | logicalH << 16));
        sizes_.SetAt(textKey.GetBuffer(), packed);
    }
    width = uint32_t(uintptr_t(packed) & 0xFFFF);
    height = uint32_t(uintptr_t(packed) >> 16);
    return true;
}

}  // namespace _tavin_framework
