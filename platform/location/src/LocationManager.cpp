/*
 * Passes a location source's reports to a weakly held delegate, and runs the source only while
 * location or heading updates are wanted. Without a given source, the constructor takes one from a
 * process-wide factory that setDefaultSourceFactory replaces, or a GpsdSource when that factory is
 * empty. Each start or stop call only sets its flag and lets runSourceAsNeeded bring the source in
 * line.
 */
#include "location/LocationManager.h"

#include "location/GpsdSource.h"

#include <utility>

namespace location {
namespace {

// A function-local static, so one factory is shared by every manager constructed after it is set.
LocationSourceFactory& defaultFactory() {
    static LocationSourceFactory factory;
    return factory;
}

std::unique_ptr<LocationSource> makeDefaultSource() {
    if (const auto& factory = defaultFactory()) return factory();
    return std::make_unique<GpsdSource>();
}

}  // namespace

LocationManager::LocationManager() : LocationManager(makeDefaultSource()) {}

LocationManager::LocationManager(std::unique_ptr<LocationSource> source) : source_(std::move(source)) {}

LocationManager::~LocationManager() { source_->stop(); }

void LocationManager::setDefaultSourceFactory(LocationSourceFactory factory) {
    defaultFactory() = std::move(factory);
}

void LocationManager::startUpdatingLocation() {
    updatingLocation_ = true;
    runSourceAsNeeded();
}

void LocationManager::stopUpdatingLocation() {
    updatingLocation_ = false;
    runSourceAsNeeded();
}

void LocationManager::startUpdatingHeading() {
    updatingHeading_ = true;
    runSourceAsNeeded();
}

void LocationManager::stopUpdatingHeading() {
    updatingHeading_ = false;
    runSourceAsNeeded();
}

// Comparing with sourceRunning_ means turning on headings while locations already run calls start
// only once, and stop comes only when both flags are off.
void LocationManager::runSourceAsNeeded() {
    const bool wanted = updatingLocation_ || updatingHeading_;
    if (wanted == sourceRunning_) return;
    sourceRunning_ = wanted;
    if (wanted)
        source_->start(*this);
    else
        source_->stop();
}

void LocationManager::sourceDidUpdateLocation(const Location& location) {
    if (!updatingLocation_) return;
    // location_ is never cleared, so after a stop and restart the old fix is the last one
    // delivered before; it is empty only on the first fix.
    std::optional<Location> old = std::exchange(location_, location);
    if (auto delegate = delegate_.lock()) delegate->didUpdateToLocation(*this, location, old);
}

void LocationManager::sourceDidUpdateHeading(const Heading& heading) {
    if (!updatingHeading_) return;
    if (auto delegate = delegate_.lock()) delegate->didUpdateHeading(*this, heading);
}

// Failures reach the delegate whichever updates are wanted.
void LocationManager::sourceDidFail(const LocationError& error) {
    if (auto delegate = delegate_.lock()) delegate->didFailWithError(*this, error);
}

}  // namespace location
