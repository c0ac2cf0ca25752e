// A location source a test drives by hand: what it pushes reaches the sink at once, as a
// delivery on the main loop would.
#pragma once

#include <memory>

#include "location/LocationSource.h"

namespace location::testsupport {

// The test keeps a Script; the source made from it may belong to a manager that the code
// under test owns and replaces.
class ScriptedSource final : public LocationSource {
public:
    struct Script {
        LocationSink* sink = nullptr;   // set while a source made from it runs
        int starts = 0;

        bool isRunning() const { return sink != nullptr; }
        void push(const Location& location) {
            if (sink) sink->sourceDidUpdateLocation(location);
        }
        void push(const Heading& heading) {
            if (sink) sink->sourceDidUpdateHeading(heading);
        }
        void fail(const LocationError& error) {
            if (sink) sink->sourceDidFail(error);
        }
    };

    explicit ScriptedSource(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    ~ScriptedSource() override { stop(); }

    void start(LocationSink& sink) override {
        if (running_) return;
        running_ = true;
        script_->sink = &sink;
        script_->starts += 1;
    }
    void stop() override {
        if (!running_) return;
        running_ = false;
        script_->sink = nullptr;
    }

private:
    std::shared_ptr<Script> script_;
    bool running_ = false;
};

}  // namespace location::testsupport
