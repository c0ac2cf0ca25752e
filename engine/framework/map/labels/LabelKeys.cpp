#include "framework/map/labels/LabelKeys.h"


namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

// Numbers joined by '_' (with a trailing '_' when asked), then the name, as one string;
// built in place because layouts make thousands of keys.
class KeyBuilder {
public:
    KeyBuilder& Number(int value) {
        // Digits written by hand: printf is most of a key's cost, and layouts make thousands.
        unsigned short digits[12];
        int n = 0;
        uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        do {
            digits[n++] = uint16_t('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) Unit('-');
        while (n > 0) Unit(digits[--n]);
        return *this;
    }
    KeyBuilder& Unit(unsigned short unit) {
        if (length_ < kCapacity) units_[length_++] = unit;
        return *this;
    }
    CVString Finish(const tagLabelName& name) {
        for (int i = 0; i < name.length && name.units; ++i) Unit(name.units[i]);
        units_[length_] = 0;
        return CVString(units_);
    }

private:
    // Five numbers and their separators, and the longest name a record holds, fit easily;
    // anything longer is cut (a key needs only to tell labels apart).
    static constexpr int kCapacity = 255;
    unsigned short units_[kCapacity + 1];
    int length_ = 0;
};

}  // namespace

tagLabelName NameOfRecord(const uint16_t* units, int capacity) {
    tagLabelName name{units, 0};
    while (units && name.length < capacity && units[name.length] != 0) ++name.length;
    return name;
}

CVString NameText(const tagLabelName& name) { return KeyBuilder().Finish(name); }

CVString MakePointLabelKey(int x, int y, int styleFileIndex, const tagLabelName& name) {
    return KeyBuilder().Number(x).Unit('_').Number(y).Unit('_').Number(styleFileIndex).Finish(name);
}

CVString MakeTextKey(int styleId, int styleFileIndex, int size, uint32_t textColour, uint32_t haloColour,
                     const tagLabelName& name) {
    return KeyBuilder()
        .Number(styleId)
        .Unit('_')
        .Number(styleFileIndex)
        .Unit('_')
        .Number(size)
        .Unit('_')
        .Number(int32_t(textColour))
        .Unit('_')
        .Number(int32_t(haloColour))
        .Finish(name);
}

CVString MakeLineLabelKey(int styleId, int level, int styleFileIndex, const tagLabelName& name) {
    return KeyBuilder().Number(styleId).Unit('_').Number(level).Unit('_').Number(styleFileIndex).Finish(name);
}

}  // namespace _tavin_framework
