// Shared by the heat-map tests: a log catcher, the default colour map's bytes, and a
// stand-in for the engine's tile layer that asks for tiles as the real layer does.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <testkit/Patience.h>

#include "HeatMapSrc/QXHeatMapLayerHost.h"
#include "HeatMapSrc/TVQHeatMap.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "vi/vos/VMem.h"

namespace sdk::testing {

// Collects the log lines written while it lives.
class LogCatcher {
public:
    LogCatcher() {
        previous_ = foundation::log::setSink(
            [this](foundation::log::Level, std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCatcher() { foundation::log::setSink(previous_); }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;

    std::vector<std::string> lines;

private:
    foundation::log::Sink previous_;
};

// Premultiplied bytes of a colour-map entry, as a tile hands them over.
inline std::vector<uint8_t> premultiplied(const QXColorMapEntry& c) {
    const int a = int(c.alpha * 255);
    return {uint8_t(int(c.red * 255) * a / 255), uint8_t(int(c.green * 255) * a / 255),
            uint8_t(int(c.blue * 255) * a / 255), uint8_t(a)};
}

// Runs the main loop until done() holds; false when the patience runs out first (a hang, not a wait).
inline bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + testkit::duration();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        foundation::RunLoop::main().run(foundation::kDefaultRunLoopMode, 0.01, true);
    }
    return true;
}

// The engine's "tile" layer and its control as far as the heat map reaches them: each
// frame walks the view's tiles at a zoom row by row from the south-west, asks the
// callback for every tile it holds no texture of, and keeps the pixels it is given (as
// the layer does, freeing the reply's block).
class StubTileLayer : public QXHeatMapLayerHost {
public:
    static constexpr intptr_t kHandle = 0x5d1;
    static constexpr int kRequestCode = 89076;

    intptr_t AddLayer(void* hook, int updateFlags, int refreshMs, const _tavin_vi::CVString& name) override {
        callback = reinterpret_cast<QXHeatMapTileCallback>(hook);
        addedFlags = updateFlags;
        addedRefreshMs = refreshMs;
        for (int i = 0; i < name.GetLength(); ++i) addedName += char(name[i]);
        return kHandle;
    }
    void SetLayerVisible(intptr_t layer, int show) override {
        if (layer == kHandle) visible = show;
    }
    void UpdateLayer(intptr_t layer) override {
        if (layer == kHandle) ++updates;
    }
    void ClearSDKHeatMap() override {
        textures.clear();
        ++clears;
    }

    // The names asked for in this frame, in order.
    std::vector<std::string> frame(int64_t left, int64_t bottom, int64_t right, int64_t top, int zoom) {
        std::vector<std::string> asked;
        if (zoom < 3 || zoom > 19 || left >= right || bottom >= top) return asked;
        const int64_t s = int64_t(1) << (26 - zoom);
        constexpr int64_t kWorld = int64_t(1) << 25;
        left = std::max(left, -kWorld);
        bottom = std::max(bottom, -kWorld);
        right = std::min(right, kWorld);
        top = std::min(top, kWorld);
        const int64_t startColumn = -kWorld + s * int64_t(std::floor(double(left + kWorld) / double(s)));
        const int64_t startRow = -kWorld + s * int64_t(std::floor(double(bottom + kWorld) / double(s)));
        for (int64_t row = startRow; row < top; row += s) {
            for (int64_t column = startColumn; column < right; column += s) {
                const int x = int(column / s);
                const int y = int(row / s);
                char name[48];
                std::snprintf(name, sizeof name, "%d_%d_%d", x, y, zoom);
                if (textures.count(name)) continue;
                asked.push_back(name);
                ask(name, x, y, zoom);
            }
        }
        return asked;
    }

    QXHeatMapTileCallback callback = nullptr;
    std::string addedName;
    int addedFlags = 0;
    int addedRefreshMs = 0;
    int visible = 0;
    int updates = 0;
    int clears = 0;
    std::map<std::string, std::vector<uint8_t>> textures;  // 256 x 256 x 4 bytes each

private:
    void ask(const std::string& name, int x, int y, int zoom) {
        using _tavin_vi::CVString;
        _tavin_vi::CVBundle request;
        request.SetInt(CVString("x"), x);
        request.SetInt(CVString("y"), y);
        request.SetInt(CVString("zoom"), zoom);
        _tavin_vi::CVBundle reply;
        if (!callback || !callback(&reply, kHandle, &kRequestCode, &request)) return;
        auto* pixels = reinterpret_cast<uint8_t*>(reply.GetHandle(CVString("image_data")));
        const int width = reply.GetInt(CVString("image_width"));
        const int height = reply.GetInt(CVString("image_height"));
        if (!pixels) return;
        textures[name].assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        _tavin_vi::CVMem::Deallocate(pixels);
    }
};

}  // namespace sdk::testing
