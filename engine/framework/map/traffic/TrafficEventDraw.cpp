// The traffic-event layer's drawing: each event's icon at its place, turned to face the
// viewer.
#include <GLES/gl.h>

#include <cmath>

#include "framework/map/camera/MapCamera.h"
#include "framework/map/gl/GLTexture.h"
#include "framework/map/style/StyleInterface.h"
#include "framework/map/traffic/TrafficEventLayer.h"

namespace _tavin_framework {

int CTrafficEventLayer::Draw(const CMapStatus& status, int /*pass*/) {
    if (!IsShown()) return 0;
    int waiting = 0;
    auto* front = static_cast<const CTrafficEventData*>(data_.AcquireFront(status, &waiting));
    // With no front buffer, the waiting count from AcquireFront is returned.
    if (!front) return waiting;
    // The tilt and rotation are applied once for all icons; each icon undoes them below so that it
    // faces the viewer.
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    // Converts plane units to pixels: 1 at level 18, 0.5 at level 17, 2 at level 19.
    const double pixelsPerUnit = std::exp2(double(status.fLevel) - 18.0);
    const CVRect& window = status.winRound;
    for (int i = 0; i < front->events.GetSize(); ++i) {
        const tagTrafficEventElement& event = front->events[i];
        const double dx = double(event.x) - status.ptCenter.x, dy = double(event.y) - status.ptCenter.y;
        float sx = 0, sy = 0;
        if (!camera_ || !camera_->ProjectToScreen(float(dx), float(dy), 0, sx, sy)) continue;
        // Only the icon's centre is tested, edges included, so an icon centred just off the window
        // is skipped.
        if (sx < float(window.left) || sx > float(window.right) || sy < float(window.top) ||
            sy > float(window.bottom))
            continue;
        const tagTextureRecord* icon = GetTexture(event.iconKey);
        if (!icon) continue;
        // Name 0 means the texture is not made yet; it is created here, where GL calls are made,
        // and the event is skipped on failure.
        if (icon->texture.name == 0) {
            tagLabelStyle look;
            look.kind = tagLabelStyle::kIcon;
            look.image.name = event.iconKey;
            if (!(icon = CreateLabelTexture(event.iconKey, &look, nullptr))) continue;
        }
        const float w = float(icon->width), h = float(icon->height);
        // This is the share of the power-of-two texture the image fills: a 24-pixel image in 32
        // gives 0.75.
        const float u = icon->texWidth ? w / float(icon->texWidth) : 1.0f;
        const float v = icon->texHeight ? h / float(icon->texHeight) : 1.0f;
        // Image rows run downwards: the top edge of the quad takes the first row.
        const float xyz[12] = {-w / 2, -h / 2, 0, w / 2, -h / 2, 0, w / 2, h / 2, 0, -w / 2, h / 2, 0};
        const float uv[8] = {0, v, u, v, u, 0, 0, 0};
        glPushMatrix();
        glTranslatef(float(dx * pixelsPerUnit), float(dy * pixelsPerUnit), 0);
        // Undone in the reverse order of their application, which leaves the quad flat to the
        // screen.
        glRotatef(-status.fRotation, 0, 0, 1);
        glRotatef(-status.fOverlooking, 1, 0, 0);
        GLDrawTexturedFan(icon->texture.name, xyz, uv, 4, 1.0f);
        glPopMatrix();
    }
    glColor4f(1, 1, 1, 1);
    return waiting;
}

}  // namespace _tavin_framework
