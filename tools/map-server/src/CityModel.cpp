/*
 * Builds the synthetic city from a seed as one flat list of features, each tagged with its rows,
 * first level and data version. Every random value comes from a single Random stream, and build()
 * runs the stages in a fixed order, so the same seed always gives the same city. Moving a stage,
 * or any draw within one, would change every feature made after it. Ids follow creation order.
 * Once all stages have run, each feature's bounds are computed and the region is widened to cover
 * them all.
 */
#include "CityModel.h"

#include <algorithm>
#include <cmath>

#include "Names.h"
#include "Png.h"
#include "Random.h"

namespace map_server {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Where the town lies: 16 x 16 data blocks of 1024 world units, aligned to the blocks of
// every coarser row up to 8192.
constexpr int64_t kCentreX = 12959744, kCentreY = 4825088, kHalf = 8192;

class Builder {
public:
    // The random stream is derived from the seed alone. The town spans the centre ±8192 units,
    // 16384 wide, which is 16 blocks of 1024 per side. The Rect is given as left, top, right,
    // bottom.
    explicit Builder(uint32_t seed) : random_(seed * 0x9E3779B97F4A7C15ull + 1) {
        model_.centre = {double(kCentreX), double(kCentreY), 0};
        model_.city = {kCentreX - kHalf, kCentreY + kHalf, kCentreX + kHalf, kCentreY - kHalf};
    }

    CityModel build() {
        roads();
        river();
        parks();
        buildings();
        landmarks();
        places();
        region();
        laterVersions();
        // Bounds are computed only at the end because the stages fill in points after add() has
        // returned.
        for (Feature& f : model_.features) f.bounds = boundsOf(f.points);
        // The region starts as the town so that it always covers it, and then grows to take in
        // every feature's bounds.
        model_.region = model_.city;
        for (const Feature& f : model_.features) {
            model_.region.left = std::min(model_.region.left, f.bounds.left);
            model_.region.right = std::max(model_.region.right, f.bounds.right);
            model_.region.bottom = std::min(model_.region.bottom, f.bounds.bottom);
            model_.region.top = std::max(model_.region.top, f.bounds.top);
        }
        return model_;
    }

private:
    static Rect boundsOf(const Line& points) {
        // The start values are inverted so that the first point sets every edge. Right and top lie
        // one unit past the ceiling: x = 10.2 gives a right edge of 12, and x = 10.0 gives 11.
        Rect r{INT64_MAX, INT64_MIN, INT64_MIN, INT64_MAX};
        for (const Point& p : points) {
            r.left = std::min(r.left, int64_t(std::floor(p.x)));
            r.right = std::max(r.right, int64_t(std::ceil(p.x)) + 1);
            r.bottom = std::min(r.bottom, int64_t(std::floor(p.y)));
            r.top = std::max(r.top, int64_t(std::ceil(p.y)) + 1);
        }
        return r;
    }

    // The returned reference points into the features vector, so it is valid only until the next
    // add(). Each stage finishes with one feature before adding the next.
    Feature& add(int geoType, uint32_t style, int minRow, int maxRow, int minLevel) {
        Feature f;
        f.geoType = geoType;
        f.style = style;
        f.minRow = minRow;
        f.maxRow = maxRow;
        f.minLevel = minLevel;
        // Ids start at 1 and follow creation order.
        f.id = uint32_t(model_.features.size() + 1);
        model_.features.push_back(f);
        return model_.features.back();
    }

    Feature& line(uint32_t style, uint32_t labelStyle, const std::u16string& name, Line points, int minRow, int maxRow,
                  int minLevel) {
        Feature& f = add(4, style, minRow, maxRow, minLevel);
        f.labelStyle = labelStyle;
        f.name = name;
        f.points = std::move(points);
        return f;
    }

    // A road whose course the caller drew: its name is drawn after it, here. As two arguments of
    // line() the draws would come in the compiler's order, and the city must not depend on that.
    Feature& road(uint32_t style, uint32_t labelStyle, RoadClass kind, Line points, int minRow, int maxRow,
                  int minLevel) {
        return line(style, labelStyle, roadName(random_, kind), std::move(points), minRow, maxRow, minLevel);
    }

    // A straight road with small bends every step, across the town.
    Line bentLine(Point from, Point to, double step, double bend) {
        Line out;
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        // There is at least one step. For example, a 16384-unit road with step 1024 gets 16 steps
        // and 17 points.
        const int steps = std::max(1, int(length / step));
        const double nx = -(to.y - from.y) / length, ny = (to.x - from.x) / length;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            // The two endpoints stay on the straight line and use no draw. Each interior point is
            // pushed sideways along the unit normal by a draw from between(-bend, bend), and all
            // coordinates are then rounded.
            const double off = (i == 0 || i == steps) ? 0 : double(random_.between(-int64_t(bend), int64_t(bend)));
            out.push_back({std::round(from.x + t * (to.x - from.x) + nx * off),
                           std::round(from.y + t * (to.y - from.y) + ny * off), 0});
        }
        return out;
    }

    // Places the corners at equal angles and returns an open ring, without repeating the first
    // point. When wobble is 0 no draws are used. Otherwise each corner's radius is scaled by 1
    // plus a draw from between(-100, 100), divided by 100 and multiplied by wobble, which for
    // wobble 0.1 gives about 0.9 to 1.1.
    Line ring(Point centre, double rx, double ry, int corners, double wobble = 0) {
        Line out;
        for (int i = 0; i < corners; ++i) {
            const double a = 2 * kPi * i / corners;
            const double k = 1 + (wobble > 0 ? double(random_.between(-100, 100)) / 100 * wobble : 0);
            out.push_back({std::round(centre.x + rx * k * std::cos(a)), std::round(centre.y + ry * k * std::sin(a)), 0});
        }
        return out;
    }

    void roads() {
        const double x0 = double(kCentreX - kHalf), x1 = double(kCentreX + kHalf);
        const double y0 = double(kCentreY - kHalf), y1 = double(kCentreY + kHalf);
        // Seven arterials run in each direction, every 2048 units from −6144 to 6144, at rows 0 to
        // 3.
        for (int k = -3; k <= 3; ++k) {
            const double at = double(k) * 2048;
            road(style::kArterial, style::kArterialName, RoadClass::Arterial,
                 bentLine({x0, kCentreY + at, 0}, {x1, kCentreY + at, 0}, 1024, 40), 0, 3, 0);
            road(style::kArterial, style::kArterialName, RoadClass::Arterial,
                 bentLine({kCentreX + at, y0, 0}, {kCentreX + at, y1, 0}, 1024, 40), 0, 3, 0);
        }
        for (int k = -4; k < 4; ++k) {
            // Eight secondary roads run in each direction, on the odd multiples of 1024 from −7168
            // to 7168, at rows 0 and 1 and from level 14.
            const double at = double(k) * 2048 + 1024;
            road(style::kSecondary, style::kSecondaryName, RoadClass::Secondary,
                 bentLine({x0, kCentreY + at, 0}, {x1, kCentreY + at, 0}, 512, 20), 0, 1, 14);
            road(style::kSecondary, style::kSecondaryName, RoadClass::Secondary,
                 bentLine({kCentreX + at, y0, 0}, {kCentreX + at, y1, 0}, 512, 20), 0, 1, 14);
        }
        // Short streets, one in each block of the finest row.
        for (int64_t by = -8; by < 8; ++by) {
            for (int64_t bx = -8; bx < 8; ++bx) {
                const double left = double(kCentreX + bx * 1024), bottom = double(kCentreY + by * 1024);
                // along (at most 400) plus length (at most 600) stays below 1000, and across is
                // between 200 and 824, so each street stays inside its 1024-unit block. Each draw
                // is its own statement, so their order is fixed.
                const double along = double(random_.between(100, 400)), across = double(random_.between(200, 824));
                const double length = double(random_.between(300, 600));
                const Line street = random_.next() % 2 ? Line{{left + along, bottom + across, 0},
                                                              {left + along + length, bottom + across, 0}}
                                                       : Line{{left + across, bottom + along, 0},
                                                              {left + across, bottom + along + length, 0}};
                road(style::kLocalStreet, style::kLocalStreetName, RoadClass::Local, street, 0, 0, 17);
            }
        }
        // The ring expressway, closed on itself.
        Line ringRoad = ring(model_.centre, 6200, 6200, 16);
        // The first point is repeated because clipLine treats the ring road as an open line, and
        // the closing segment would otherwise be missing.
        ringRoad.push_back(ringRoad.front());
        road(style::kExpressway, style::kExpresswayName, RoadClass::Expressway, ringRoad, 0, 6, 0);
        // An elevated road across the town, 8 to 20 m up.
        Feature& viaduct = add(12, style::kViaduct, 0, 2, 0);
        viaduct.labelStyle = style::kViaductName;
        // The name uses the first two code units of a freshly drawn arterial name followed by a
        // fixed suffix, which uses one extra draw.
        viaduct.name = roadName(random_, RoadClass::Arterial).substr(0, 2) + u"高架";
        viaduct.points = bentLine({kCentreX - 7000.0, kCentreY - 6000.0, 0}, {kCentreX + 7000.0, kCentreY + 6000.0, 0},
                                  900, 30);
        for (Point& p : viaduct.points) p.z = double(random_.between(8, 20));
    }

    void river() {
        Line course;
        // 33 points, 512 units apart, cover 32 × 512 = 16384 units, the town's full width. y
        // swings ±500 around the centre minus 3000.
        for (int i = 0; i <= 32; ++i) {
            const double x = double(kCentreX - kHalf) + i * 512.0;
            course.push_back({x, std::round(kCentreY - 3000 + 500 * std::sin(i * 0.45)), 0});
        }
        // The name is drawn once and shared by the river line and its water.
        const std::u16string name = waterName(random_);
        line(style::kRiverLine, style::kRiverName, name, course, 0, 3, 0);
        // Its water: the course widened by 80 units each side.
        Feature& water = add(7, style::kWater, 0, 1, 0);
        water.name = name;
        // The ring runs along the upper bank from left to right, then back along the lower bank,
        // giving 66 points and a band 160 units wide.
        for (const Point& p : course) water.points.push_back({p.x, p.y + 80, 0});
        for (auto it = course.rbegin(); it != course.rend(); ++it) water.points.push_back({it->x, it->y - 80, 0});
    }

    void parks() {
        const Point centres[] = {{kCentreX - 4500.0, kCentreY + 4500.0, 0}, {kCentreX + 4300.0, kCentreY + 4700.0, 0},
                                 {kCentreX + 4600.0, kCentreY - 5200.0, 0}, {kCentreX - 5000.0, kCentreY - 6200.0, 0}};
        for (const Point& c : centres) {
            Feature& park = add(7, style::kPark, 0, 4, 0);
            park.name = parkName(random_);
            const double size = double(random_.between(600, 1100));
            park.points = ring(c, size, size * 0.8, 12, 0.1);
            // The exclusion box is 1.2·size by size on each side of the centre. The wobbled park
            // ellipse reaches at most about 1.1·size across and 0.88·size up and down, so the box
            // covers it. inPark uses this box to keep buildings out.
            parks_.push_back({int64_t(c.x - size * 1.2), int64_t(c.y + size), int64_t(c.x + size * 1.2), int64_t(c.y - size)});
            Feature& lake = add(7, style::kWater, 0, 1, 15);
            lake.name = waterName(random_);
            lake.points = ring(c, size * 0.35, size * 0.25, 10, 0.15);
        }
    }

    // The edges count as inside the park.
    bool inPark(double x, double y) const {
        for (const Rect& p : parks_)
            if (x >= double(p.left) && x <= double(p.right) && y >= double(p.bottom) && y <= double(p.top)) return true;
        return false;
    }

    // The default arguments cover the whole town: 16 × 16 blocks with 8 attempts each. A skipped
    // attempt still uses its four position and size draws. The office draw comes only after the
    // check, so a skipped attempt uses four draws and a kept one five.
    void buildings(int64_t fromX = -8, int64_t toX = 8, int64_t fromY = -8, int64_t toY = 8, uint32_t since = 1) {
        for (int64_t by = fromY; by < toY; ++by) {
            for (int64_t bx = fromX; bx < toX; ++bx) {
                for (int n = 0; n < 8; ++n) {
                    const double x = double(kCentreX + bx * 1024 + random_.between(60, 900));
                    const double y = double(kCentreY + by * 1024 + random_.between(60, 900));
                    const double w = double(random_.between(30, 110)), h = double(random_.between(30, 110));
                    if (inPark(x, y) || std::fabs(y - (kCentreY - 3000)) < 700) continue;  // parks and the river
                    const bool office = random_.next() % 3 == 0;
                    Feature& b = add(8, office ? style::kOffice : style::kHousing, 0, 0, 18);
                    b.height = uint16_t(office ? random_.between(40, 220) : random_.between(10, 60));
                    // The corners go counter-clockwise with y upwards, so BlockMaker reverses each
                    // building to run clockwise.
                    b.points = {{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}};
                    b.since = since;
                }
            }
        }
    }

    void landmarks() {
        // The tower's ring has no wobble and the emblem uses no draws, so this stage does not move
        // the random stream.
        Feature& tower = add(8, style::kLandmark, 0, 3, 0);
        tower.name = u"明都塔";
        tower.height = 405;
        tower.points = ring({kCentreX + 300.0, kCentreY + 300.0, 0}, 70, 70, 8);
        Feature& emblem = add(9, style::kCityEmblem, 2, 11, 0);
        emblem.points = {model_.centre};
        emblem.png = iconPng(24, 0xC8102E);
    }

    void places() {
        struct Kind {
            uint32_t style;
            const char16_t* category;
        };
        const Kind kinds[] = {{style::kBank, u"银行"},       {style::kHospital, u"医院"}, {style::kSchool, u"中学"},
                              {style::kHotel, u"酒店"},      {style::kRestaurant, u"饭庄"},
                              {style::kSupermarket, u"超市"}, {style::kSubway, u"地铁站"}};
        // Drawn as the town always drew them (values 2 to 6), with the sides a place with an
        // icon can take where that value had none.
        constexpr uint8_t kSides[] = {side::kAbove, side::kLeft, side::kBelow, side::kFirstFree, side::kRight};
        for (int64_t by = -8; by < 8; ++by) {
            for (int64_t bx = -8; bx < 8; ++bx) {
                // The kind is chosen by next() % 7, one draw per block.
                const Kind& kind = kinds[random_.next() % 7];
                const Point at{double(kCentreX + bx * 1024 + random_.between(50, 970)),
                               double(kCentreY + by * 1024 + random_.between(50, 970)), 0};
                // One draw a statement, in the order the city was first made in.
                const uint8_t side = random_.pick(kSides);
                const auto priority = uint16_t(random_.between(100, 500));
                // In the rows of levels 13-22, from level 14 on: the style draws subway stations
                // from 14, hospitals from 15, banks from 16.
                place(kind.style, placeName(random_, kind.category), at, 0, 1, 14, priority, side);
                // Only subway stations get an icon, placed at the same point and shown from level
                // 16.
                if (kind.style != style::kSubway) continue;
                Feature& icon = add(9, style::kSubwayIcon, 0, 1, 16);
                icon.points = {at};
                icon.png = iconPng(16, 0x0059B3);
            }
        }
        const Kind major[] = {{style::kStation, u"火车站"}, {style::kCityHall, u"市政府"},
                              {style::kMall, u"购物中心"}, {style::kStadium, u"体育馆"}};
        for (int i = 0; i < 4; ++i) {
            // The major places sit at 45°, 135°, 225° and 315°, 3000 units from the centre. For i
            // = 0 this puts the place at the centre plus (2121, 2121) after rounding.
            const double a = kPi / 4 + i * kPi / 2;
            place(major[i].style, u"明都" + std::u16string(major[i].category),
                  {std::round(kCentreX + 3000 * std::cos(a)), std::round(kCentreY + 3000 * std::sin(a)), 0}, 0, 4, 0,
                  900, side::kRight);
        }
        // The city name appears only at rows 5 to 11, the coarser rows that leave out the
        // individual places.
        place(style::kCityName, u"明都市", model_.centre, 5, 11, 0, 1000, side::kBelow);
    }

    Feature& place(uint32_t styleId, const std::u16string& name, Point at, int minRow, int maxRow, int minLevel,
                   uint16_t priority, uint8_t nameSide) {
        Feature& poi = add(3, styleId, minRow, maxRow, minLevel);
        poi.name = name;
        poi.points = {at};
        poi.priority = priority;
        // The side is stored in rank; BlockMaker keeps only its low three bits.
        poi.rank = nameSide;
        return poi;
    }

    // The country around the town, seen from the coarser rows.
    void region() {
        // Four expressways start on the ring road's radius of 6200, at 0.3 plus multiples of π/2,
        // and run out to 420000 units. Their length of about 413800 with step 20000 gives 20
        // steps.
        for (int i = 0; i < 4; ++i) {
            const double a = i * kPi / 2 + 0.3;
            const Point from{kCentreX + 6200 * std::cos(a), kCentreY + 6200 * std::sin(a), 0};
            const Point to{kCentreX + 420000 * std::cos(a), kCentreY + 420000 * std::sin(a), 0};
            road(style::kExpressway, style::kExpresswayName, RoadClass::Expressway,
                 bentLine({std::round(from.x), std::round(from.y), 0}, to, 20000, 3000), 0, 11, 0);
        }
        Line bigRiver;
        // 31 points, 20000 units apart, run from the centre minus 300000 to the centre plus
        // 300000.
        for (int i = 0; i <= 30; ++i)
            bigRiver.push_back({double(kCentreX - 300000 + i * 20000),
                                std::round(kCentreY - 30000 + 15000 * std::sin(i * 0.7)), 0});
        line(style::kRiverLine, style::kRiverName, u"明江", bigRiver, 2, 11, 0);
        Feature& lake = add(7, style::kWater, 2, 11, 0);
        lake.name = u"镜湖";
        lake.points = ring({kCentreX + 150000.0, kCentreY - 100000.0, 0}, 90000, 60000, 16, 0.1);
        // The mountains use type 8, so like buildings they are written with a height (1500) and
        // made to run clockwise.
        Feature& mountains = add(8, style::kMountain, 4, 11, 0);
        mountains.name = u"西山";
        mountains.height = 1500;
        mountains.points = ring({kCentreX - 260000.0, kCentreY + 60000.0, 0}, 160000, 80000, 14, 0.15);
        Feature& railway = add(12, style::kRailway, 3, 11, 0);
        railway.labelStyle = style::kRailwayName;
        railway.name = u"明江高铁";
        railway.points = bentLine({kCentreX - 450000.0, kCentreY + 320000.0, 0},
                                  {kCentreX + 450000.0, kCentreY - 320000.0, 0}, 60000, 8000);
        // bentLine leaves z at 0; each point's height is drawn here afterwards.
        for (Point& p : railway.points) p.z = double(random_.between(20, 45));
    }

    // Version 2 brings a new road and a new quarter of housing in the north-east; version 3
    // a few more places.
    void laterVersions() {
        Feature& road = line(style::kSecondary, style::kSecondaryName, u"新建路",
                             {{kCentreX + 1100.0, kCentreY + 6500.0, 0}, {kCentreX + 7900.0, kCentreY + 6500.0, 0}}, 0, 1,
                             14);
        // From data version 2 on, this road is present; under version 1, rowBounds, entityBlock
        // and namedLines all skip it.
        road.since = 2;
        // This covers blocks 5 to 7 on both axes, a 3 × 3 corner of the town, marked since 2. It
        // runs after every version-1 stage, so its draws cannot change any version-1 feature.
        buildings(5, 8, 5, 8, 2);
        for (int i = 0; i < 3; ++i) {
            // Three restaurants are placed 300 units apart along a line near the town's upper-left
            // corner. They are shown at row 0 from level 17 and are marked since 3.
            Feature& poi = place(style::kRestaurant, placeName(random_, u"饭庄"),
                                 {kCentreX - 7000.0 + i * 300, kCentreY + 7000.0, 0}, 0, 0, 17, 150, side::kLeft);
            poi.since = 3;
        }
    }

    Random random_;
    CityModel model_;
    std::vector<Rect> parks_;
};

}  // namespace

// A new Builder is used for each call, so the result depends only on the seed.
CityModel buildCityModel(uint32_t seed) { return Builder(seed).build(); }

}  // namespace map_server
