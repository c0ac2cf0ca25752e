// One frame of a map control: the status of the frame with its visible ground quadrangle,
// the layers in draw-list order, the sky band, the screenshot read-back and the frame-rate
// probe; and the release of the control's GL objects.
#include "framework/map/control/MapControl.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/camera/StatusOutline.h"
#include "framework/map/control/MapControlShared.h"
#include "framework/map/control/ScopedLocks.h"
#include "framework/map/gl/GLTexture.h"
#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

// The pictures behind the frame textures, in the order of FrameTexture.
const char* const kFrameTextureImages[] = {"background_grid.png", "roadhat.png", "road.png", "roadhalo.png",
                                           "roadhalohat.png"};

}  // namespace

int CVMapControl::Draw() {
    _tavin_vi::CVThread::SetName(secondControl_ ? "Rirez-MapDRender" : "Rirez-MapRender");
    PostMessage(39, 3, 1);
    MakeFrameTextures();
    drawMutex_.Lock();
    animator_.Step(current_);
    UpdateRenderStatus();
    // After the render status: a projection issued anew for it resets the model-view, and
    // the camera keeps the offsets of the stepped status.
    const float density = GetDisplayDensityScale();
    glTranslatef(current_.centerXoffset / density, current_.centerYoffset / density, 0);

    int animating = 0;
    drawList_.ForEach([&](const DrawElement& element) {
        glPushMatrix();
        animating |= element.layer->Draw(frameStatus_, element.pass);
        glPopMatrix();
    });
    DrawSkyBand();
    TakeScreenshot();
    layersAnimating_.store(animating);
    probe_.OnFrame(current_.fLevel, animating == 0 && dataChanged_.load() == 0, clock_->Now());
    drawMutex_.Unlock();

    const int requestedMeanwhile = PostMessage(39, 3, 0);
    if (paused_.load()) return 0;
    if (scene_ == 1 || scene_ == 4) return requestedMeanwhile ? 1 : 0;
    return 1;
}

// The render status is made again only when the current status moved since it was last
// made from it (the render status itself holds divided offsets and the quadrangle).
void CVMapControl::UpdateRenderStatus() {
    if (renderSourceValid_ && CMapStatus::IsEqualMapBound(current_, renderSource_)) return;
    renderSource_ = current_;
    renderSourceValid_ = true;

    CMapStatus& next = frameStatus_;
    next = current_;
    const float density = GetDisplayDensityScale();
    next.centerXoffset /= density;
    next.centerYoffset /= density;
    const CVRect& window = next.winRound;
    if (mapMode_ == 1) {
        camera_.ApplyMapStatus(next, window.Width(), window.Height(), std::exp2(next.fLevel - 18), next.fRotation,
                               next.fOverlooking, next.streetParam.nStreetFlag);
    }
    skyBand_ = SkyBandHeight(next.fOverlooking, window.Height());
    next.mapRound = GroundOutline(camera_, next);
    // The status handed out (and limited when set again) carries the outline just made,
    // not the one it was first set with; the source follows so this frame counts as made.
    current_.mapRound = next.mapRound;
    renderSource_.mapRound = next.mapRound;

    renderStatusLock_.Lock();
    renderStatus_ = next;
    renderStatusLock_.Unlock();
}

void CVMapControl::DrawSkyBand() {
    if (skyBand_ == 0 || skyTextureHeight_ == 0) return;
    const unsigned texture = skyTextures_[scene_ == 3 ? 1 : 0];
    const float w = float(frameStatus_.winRound.Width());
    const float h = float(frameStatus_.winRound.Height() / 2);
    const float band = float(skyBand_);
    const float v = band / float(skyTextureHeight_);
    const float xyz[] = {-w / 2, h - band, 0, -w / 2, h, 0, w / 2, h, 0, w / 2, h - band, 0};
    const float uv[] = {0, v, 0, 0, 1, 0, 1, v};
    camera_.ApplyScreenSpace();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, xyz);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

void CVMapControl::RequestScreenshot(const _tavin_vi::CVString& request, const _tavin_vi::CVBundle* rect) {
    screenshotRequest_ = request;
    if (rect) {
        screenshotLock_.Lock();
        screenshotRect_.x = rect->GetInt(_tavin_vi::CVString("x"));
        screenshotRect_.y = rect->GetInt(_tavin_vi::CVString("y"));
        screenshotRect_.width = rect->GetInt(_tavin_vi::CVString("width"));
        screenshotRect_.height = rect->GetInt(_tavin_vi::CVString("height"));
        screenshotLock_.Unlock();
    }
    PostMessage(39, 103, 0);
}

// The read-back covers the window from its lower-left corner: a requested size of 0 is the
// window's, and a larger or negative one is held inside the window (the buffer never
// outgrows what GL can fill).
void CVMapControl::TakeScreenshot() {
    if (screenshotRequest_.IsEmpty()) return;
    screenshotLock_.Lock();
    int width = screenshotRect_.width;
    int height = screenshotRect_.height;
    screenshotRect_ = {};
    screenshotLock_.Unlock();
    const int windowWidth = frameStatus_.winRound.Width();
    const int windowHeight = frameStatus_.winRound.Height();
    width = std::clamp(width == 0 ? windowWidth : width, 0, windowWidth);
    height = std::clamp(height == 0 ? windowHeight : height, 0, windowHeight);

    if (screenshot_) _tavin_vi::CVMem::Deallocate(screenshot_);
    screenshot_ = nullptr;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > 0 && bytes <= UINT32_MAX)
        screenshot_ = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(bytes), V_FILE_LINE));
    if (screenshot_) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, screenshot_);
    screenshotRequest_.Empty();
    PostEngineMessage(kScreenshotMessage, screenshot_ ? 1 : 0, 0);
}

void CVMapControl::MakeFrameTextures() {
    IVStyleInterface* style = CMapControlShared::Get().GetStyle();
    if (!style) return;
    for (int i = 0; i < kFrameTextureCount; ++i) {
        if (frameTextures_[i] != 0) continue;
        tagImageRes image{_tavin_vi::CVString(kFrameTextureImages[i])};
        if (!style->GetImage(image)) continue;
        GLCreateTextureFromMipAtlas(&frameTextures_[i], image.texWidth, image.texHeight, image.bitsPerPixel,
                                    image.pixels);
    }
}

void CVMapControl::ReleaseFrameTextures() {
    for (unsigned& name : frameTextures_) GLDeleteTexture(&name);
    for (unsigned& name : skyTextures_) GLDeleteTexture(&name);
    skyTextureHeight_ = 0;
}

void CVMapControl::ReleaseGLResources() {
    CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
    ReleaseFrameTextures();
    ForEachLayer([this](CBaseLayer* layer) {
        if (layer == baseMap_ || layer == heatMap_) layer->ClearData();
        if (layer == sdkHeatMap_) {
            // Once after a style change: the tiles made for the new style stay.
            if (!skipSdkHeatMapReleaseOnce_.exchange(0)) layer->ReleaseTiles();
            return;
        }
        layer->SweepGLCache();
        layer->ForgetGLNames();
        layer->MarkForUpdate();
    });
}

}  // namespace _tavin_framework
