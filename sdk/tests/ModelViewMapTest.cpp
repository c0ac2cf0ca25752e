// The views of a map view's models found by their place in the list: whatever changes between
// walks of the list or during one (views added, replaced, taken away; models moved, replaced),
// each walk finds exactly the view the map holds for each model.
#include "MapViewSrc/ModelViewMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace sdk;

namespace {

struct ModelViewMapModel {};
struct ModelViewMapView {};
using ViewMap = ModelViewMap<ModelViewMapModel, ModelViewMapView>;

// What the map holds for a model, looked up the plain way.
template <class Map>
const ModelViewMapView* heldFor(Map& views, const ModelViewMapModel* model) {
    const auto it = views.find(model);
    return it == views.end() ? nullptr : it->second.get();
}

TEST(ModelViewMap, EveryWalkFindsTheViewsTheMapHoldsWhateverChangesBetweenAndDuring) {
    std::mt19937 random(4);
    std::vector<std::shared_ptr<ModelViewMapModel>> models;
    for (int i = 0; i < 40; ++i) models.push_back(std::make_shared<ModelViewMapModel>());
    ViewMap views;
    for (size_t i = 0; i < models.size(); i += 2) views[models[i].get()] = std::make_shared<ModelViewMapView>();

    // One change to the views or the list, at random.
    const auto change = [&] {
        const auto& model = models[random() % models.size()];
        switch (random() % 5) {
            case 0: views[model.get()] = std::make_shared<ModelViewMapView>(); break;   // added or replaced
            case 1:
                if (auto it = views.find(model.get()); it != views.end()) views.erase(it);
                break;
            case 2: std::swap(models[random() % models.size()], models[random() % models.size()]); break;
            case 3: models[random() % models.size()] = std::make_shared<ModelViewMapModel>(); break;
            default: break;   // nothing
        }
    };

    for (int walk = 0; walk < 400; ++walk) {
        // Most walks change nothing, as frames do; some change things before or while they walk.
        if (walk % 3 == 0) change();
        const bool changesWhileWalking = walk % 7 == 0;
        views.beginPass();
        for (size_t index = 0; index < models.size(); ++index) {
            const ModelViewMapModel* model = models[index].get();
            const auto found = views.inOrder(index, model);
            ASSERT_EQ(found.view, heldFor(views, model)) << "walk " << walk << ", place " << index;
            ASSERT_EQ(found.slot ? found.slot->get() : nullptr, found.view);
            if (changesWhileWalking && index == models.size() / 2) change();
        }
        views.endPass();
    }
}

TEST(ModelViewMap, AViewTakenAwayOrReplacedIsNeverFoundAgainInItsPlace) {
    auto first = std::make_shared<ModelViewMapModel>(), second = std::make_shared<ModelViewMapModel>();
    ViewMap views;
    views[first.get()] = std::make_shared<ModelViewMapView>();
    views[second.get()] = std::make_shared<ModelViewMapView>();
    const auto walk = [&] {
        std::vector<const ModelViewMapView*> found;
        views.beginPass();
        for (size_t i = 0; i < 2; ++i) {
            found.push_back(views.inOrder(i, i == 0 ? first.get() : second.get()).view);
        }
        views.endPass();
        return found;
    };
    walk();
    walk();   // remembered from here
    views.erase(views.find(first.get()));
    EXPECT_EQ(walk(), (std::vector<const ModelViewMapView*>{nullptr, heldFor(views, second.get())}));
    walk();
    auto replacement = std::make_shared<ModelViewMapView>();
    views[second.get()] = replacement;
    EXPECT_EQ(walk(), (std::vector<const ModelViewMapView*>{nullptr, replacement.get()}));
}

// Places coming on the map a thousand a frame, as a large reply's do: each pass, with the views
// it makes for the newcomers, looks up the newcomers and not the places already on the map, so
// the work of a slice does not grow with the places before it.
// Counts the map's lookups.
struct CountingHash {
    size_t operator()(const ModelViewMapModel* model) const {
        ++calls;
        return std::hash<const ModelViewMapModel*>()(model);
    }
    static inline size_t calls = 0;
};

TEST(ModelViewMap, APassAfterPlacesCameLooksUpOnlyTheNewcomers) {
    ModelViewMap<ModelViewMapModel, ModelViewMapView, CountingHash> views;
    std::vector<std::shared_ptr<ModelViewMapModel>> models;
    // A frame: the walk, a view made for each model without one.
    const auto frame = [&] {
        views.beginPass();
        for (size_t index = 0; index < models.size(); ++index)
            if (!views.inOrder(index, models[index].get()).view)
                views[models[index].get()] = std::make_shared<ModelViewMapView>();
        views.endPass();
    };
    constexpr size_t kSlice = 1000;
    for (int slice = 0; slice < 8; ++slice) {
        for (size_t i = 0; i < kSlice; ++i) models.push_back(std::make_shared<ModelViewMapModel>());
        CountingHash::calls = 0;
        frame();
        frame();
        // The newcomers' lookups and views, and their lookups once more in the frame after.
        EXPECT_LE(CountingHash::calls, 3 * kSlice) << "slice " << slice << " with " << models.size() - kSlice << " before";
    }
    for (size_t index = 0; index < models.size(); ++index) ASSERT_TRUE(heldFor(views, models[index].get()));
}

// Places taken off the map a slice at a time, the newest first, as a new reply's are, or a view
// replaced: the pass after looks up none of the places that stayed as they were.
TEST(ModelViewMap, APassAfterViewsWereTakenAwayOrReplacedLooksUpNoneOfTheOthers) {
    ModelViewMap<ModelViewMapModel, ModelViewMapView, CountingHash> views;
    std::vector<std::shared_ptr<ModelViewMapModel>> models;
    for (int i = 0; i < 4000; ++i) models.push_back(std::make_shared<ModelViewMapModel>());
    const auto frame = [&] {
        views.beginPass();
        for (size_t index = 0; index < models.size(); ++index)
            if (!views.inOrder(index, models[index].get()).view)
                views[models[index].get()] = std::make_shared<ModelViewMapView>();
        views.endPass();
    };
    frame();
    frame();
    constexpr size_t kSlice = 500;
    for (int slice = 0; slice < 4; ++slice) {
        for (size_t i = 0; i < kSlice; ++i) {
            views.erase(views.find(models.back().get()));
            models.pop_back();
        }
        CountingHash::calls = 0;
        frame();
        EXPECT_EQ(CountingHash::calls, 0u) << "slice " << slice;
    }
    views[models[10].get()] = std::make_shared<ModelViewMapView>();
    CountingHash::calls = 0;
    frame();
    EXPECT_EQ(CountingHash::calls, 1u);
    for (size_t index = 0; index < models.size(); ++index) ASSERT_TRUE(heldFor(views, models[index].get()));
}

}  // namespace
