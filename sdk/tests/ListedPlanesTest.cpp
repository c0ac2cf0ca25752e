// The plane points a map view's frame pass keeps by the place of each model in its walk: a model
// that stays put is not projected again; one that moved, another model at its place, or one past
// where the last walk ended, is.
#include "MapViewSrc/ListedPlanes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sdk;

TEST(ListedPlanes, OnlyModelsThatMovedOrCameToAPlaceAreProjectedAgain) {
    int projections = 0;
    const auto project = [&](CLLocationCoordinate2D c) {
        ++projections;
        return QXPoint{c.longitude * 10, c.latitude * 10};
    };
    ListedPlanes planes;
    const auto walk = [&](const std::vector<CLLocationCoordinate2D>& models) {
        for (size_t i = 0; i < models.size(); ++i)
            EXPECT_EQ(planes.at(i, models[i], project), (QXPoint{models[i].longitude * 10, models[i].latitude * 10}));
        planes.endWalk(models.size());
    };
    struct Case {
        const char* what;
        std::vector<CLLocationCoordinate2D> models;
        int projected;
    };
    const Case cases[] = {
        {"the first walk", {{1, 2}, {3, 4}, {5, 6}}, 3},
        {"the same models again", {{1, 2}, {3, 4}, {5, 6}}, 0},
        {"one moved", {{1, 2}, {3, 4.5}, {5, 6}}, 1},
        {"the first taken off: the others come to new places", {{3, 4.5}, {5, 6}}, 2},
        {"one more at the end", {{3, 4.5}, {5, 6}, {7, 8}}, 1},
        {"the list shorter, then as long again", {{3, 4.5}}, 0},
        {"the places past the short walk", {{3, 4.5}, {5, 6}, {7, 8}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        projections = 0;
        walk(c.models);
        EXPECT_EQ(projections, c.projected);
    }
}
