// The cache keys of labels: a point label's place in a layout, a text texture, and a line
// label (also the key of its text texture).
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// A label's name: UTF-16 units, not necessarily terminated.
struct tagLabelName {
    const unsigned short* units = nullptr;
    int length = 0;
};

// The name of the zero-terminated units of a data record holding at most capacity units.
tagLabelName NameOfRecord(const uint16_t* units, int capacity);

// The name as a string.
_tavin_vi::CVString NameText(const tagLabelName& name);

// "x_y_" + style file index + name: the same label at the same place keeps its key.
_tavin_vi::CVString MakePointLabelKey(int x, int y, int styleFileIndex, const tagLabelName& name);
// "styleId_file_size_textColour_haloColour" + name: equal texts of equal style share one
// texture. Colours are written as signed 32-bit numbers.
_tavin_vi::CVString MakeTextKey(int styleId, int styleFileIndex, int size, uint32_t textColour, uint32_t haloColour,
                                const tagLabelName& name);
// "styleId_level_file" + name: each level gets textures of its own.
_tavin_vi::CVString MakeLineLabelKey(int styleId, int level, int styleFileIndex, const tagLabelName& name);

}  // namespace _tavin_framework
