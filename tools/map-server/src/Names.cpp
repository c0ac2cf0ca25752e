#include "Names.h"

namespace map_server {
namespace {

const char16_t* const kFirst[] = {u"东", u"西", u"南", u"北", u"中", u"新", u"安", u"和", u"兴", u"永",
                                  u"光", u"明", u"长", u"广", u"文", u"德", u"春", u"秋", u"金", u"银"};
const char16_t* const kSecond[] = {u"华", u"平", u"宁", u"泰", u"兴", u"阳", u"山", u"海", u"林", u"源",
                                   u"福", u"康", u"乐", u"丰", u"顺", u"河", u"桥", u"门", u"园", u"城"};

// Each draw is a statement of its own: the order of a call's arguments, or of the operands of
// "+", is the compiler's choice, and the generated names must not depend on it (the second
// character is drawn first, as the goldens were made).
std::u16string stem(Random& random) {
    const char16_t* second = random.pick(kSecond);
    return std::u16string(random.pick(kFirst)) + second;
}

}  // namespace

std::u16string roadName(Random& random, RoadClass kind) {
    switch (kind) {
        case RoadClass::Expressway: return stem(random) + u"高速";
        case RoadClass::Arterial: return stem(random) + u"大街";
        case RoadClass::Secondary: return stem(random) + u"路";
        case RoadClass::Local: return stem(random) + u"胡同";
    }
    return stem(random);
}

std::u16string parkName(Random& random) { return stem(random) + u"公园"; }

std::u16string waterName(Random& random) {
    static const char16_t* const kWaters[] = {u"河", u"湖", u"江"};
    const char16_t* water = random.pick(kWaters);
    return stem(random) + water;
}

std::u16string placeName(Random& random, const std::u16string& category) { return stem(random) + category; }

}  // namespace map_server
