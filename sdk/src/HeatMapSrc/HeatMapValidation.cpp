/*
 * Checks a heat map description before it is drawn and makes the copy the tile service works on.
 * descriptionProblem returns the first rule the description breaks, and the entry point logs it
 * and returns null. Otherwise keepNode filters the caller's own node list in place, and the
 * remaining nodes are copied with their coordinates projected onto the plane.
 */
#include "HeatMapSrc/HeatMapValidation.h"

#include <algorithm>

#include "foundation/Log.h"
#include "framework/map/sdkutil/SDKProjection.h"

namespace sdk {

namespace {

// The country's extent; points outside it cannot be on the map.
constexpr double kMinLatitude = 0.37532;
constexpr double kMaxLatitude = 54.562495;
constexpr double kMinLongitude = 72.508319;
constexpr double kMaxLongitude = 135.942198;

// The first rule the description breaks, or null. Comparisons are written so that NaN
// fails them.
const char* descriptionProblem(const TVQHeatMap& heatMap) {
    // Only the first broken rule is reported: a radius of 5 with an empty node list logs the
    // radius message alone.
    if (!(heatMap.mRadius >= 10 && heatMap.mRadius <= 50)) return "mRadius should be in[10,50]";
    if (!heatMap.mGradient) return "mGradient should not be nil";
    if (!(heatMap.mOpacity >= 0 && heatMap.mOpacity <= 1)) return "mOpacity should be in[0,1]";
    if (heatMap.mData.empty()) return "mData should not be nil";
    return nullptr;
}

// A node with an intensity below 1, or a NaN intensity, is dropped with one log line. A node
// outside the coordinate range is dropped without one.
bool keepNode(const TVQHeatMapNode& node) {
    if (!(node.intensity >= 1)) {
        foundation::log::warning("intensity should >= 1");
        return false;
    }
    // Bounds are inclusive, and NaN coordinates fail every comparison, so those nodes are dropped.
    return node.pt.latitude >= kMinLatitude && node.pt.latitude <= kMaxLatitude &&
           node.pt.longitude >= kMinLongitude && node.pt.longitude <= kMaxLongitude;
}

}  // namespace

std::shared_ptr<TVQHeatMap> checkHeatMapInputValid(TVQHeatMap& heatMap) {
    if (const char* problem = descriptionProblem(heatMap)) {
        foundation::log::warning(problem);
        return nullptr;
    }

    // This runs after the description check, so a list whose nodes are all dropped still passes
    // and yields a copy with no nodes.
    std::erase_if(heatMap.mData, [](const TVQHeatMapNode& node) { return !keepNode(node); });

    auto copy = std::make_shared<TVQHeatMap>();
    copy->mRadius = heatMap.mRadius;
    copy->mGradient = heatMap.mGradient;
    copy->mOpacity = heatMap.mOpacity;
    copy->mData.reserve(heatMap.mData.size());
    for (const TVQHeatMapNode& node : heatMap.mData) {
        const _tavin_vi::_VDPoint plane = _tavin_framework::GeoToPlane(node.pt.longitude, node.pt.latitude);
        // GeoToPlane takes longitude first; plane.y goes into the latitude slot and plane.x into
        // the longitude slot, so later code reads pt.longitude as x and pt.latitude as y.
        copy->mData.push_back({{plane.y, plane.x}, node.intensity});
    }
    return copy;
}

}  // namespace sdk
