// The base map on llvmpipe at 640 x 960: the synthetic city from the stand-in map server,
// fully loaded, drawn by the map control and its base-map layer at level 16 (94 draws of 920
// vertices) and, the densest frame the city gives, at level 18 tilted by 45 degrees (the whole
// screen covered by tiles, 125 draws of 5,056 vertices), beside bare GL ES 1.1 drawing the same
// vertex buffers with the same draw calls in the same order, its state set only where it
// changes. The difference is what the layer adds to a frame: its buffer and texture lookups,
// visibility tests, per-tile matrices and state changes. llvmpipe fills the frame on threads
// of its own, so a frame's wall time is mostly that fill, the same for both sides; the CPU
// time of the drawing thread (the layer's work and GL's vertex work) shows the layer's share.
//
// Also the build of one tile: decoding a data block and building its draw objects (regions,
// roofs and walls, road bodies and casings, lines, sprites), beside decoding the same block
// and filling only its regions and roofs with the GLU tessellator: the peer builds no roads,
// casings or walls, so the tile build's ratio overstates what the builders add.
//
// llvmpipe's thread count decides the GL side's speed: run once with LP_NUM_THREADS=1 and
// once with LP_NUM_THREADS=4. Each frame ends with glFinish, so the time is the whole frame.
#include <GL/glu.h>
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CityStage.h"
#include "GLCallCounter.h"
#include "RatioReporter.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/tools/BVDBHitTester.h"
#include "framework/data/vmap/BVMDTileEnumerator.h"
#include "framework/map/basemap/GridData.h"
#include "map_server/CityGenerator.h"

namespace {

using namespace _tavin_framework;
using _tavin_vi::CVArray;

// The frame size the stage is opened with in Stage(); main prints it beside llvmpipe's thread
// count.
constexpr int kWidth = 640;
constexpr int kHeight = 960;

// One camera set-up: the zoom level, an offset (dx, dy) added to the stage's town centre, and the
// overlook angle, all passed to CityStage::Look; name labels the benchmarks and the load-failure
// message.
struct View {
    const char* name;
    float level;
    double dx, dy;
    float overlook;
};
// main registers four benchmarks per entry, and TilesOf finds a view's cache slot by its position
// in this array, so views must be passed as pointers into kViews, never copies.
const View kViews[] = {{"level 16", 16, 0, 0, 0}, {"level 18 tilted (dense)", 18, 250, 250, -45}};

// Built on the first call and never deleted. If Open fails, the error is printed and the process
// exits with 1, because every benchmark here draws through this stage's context.
maptest::CityStage& Stage() {
    static maptest::CityStage* stage = [] {
        auto* s = new maptest::CityStage;
        if (!s->Open(kWidth, kHeight)) {
            std::fprintf(stderr, "%s\n", s->Error().c_str());
            std::exit(1);
        }
        return s;
    }();
    return *stage;
}

// One draw call of the bare frame with what it needs bound.
struct Command {
    // The order is relied on: BareFrame turns on depth testing for every kind from kWallDepth
    // onward, so a kind added after kShortColour is depth-tested and one inserted before
    // kWallDepth is not.
    enum Kind { kBackground, kShort, kRibbon, kSprite, kWallDepth, kShortDepth, kWall, kShortColour };
    Kind kind;
    // Index into Scene::matrices; BareFrame reloads the modelview only when this index changes
    // between commands.
    int matrix;
    GLenum mode;
    GLuint buffer = 0;     // vertices: S3 or F3 buffer (0: client array)
    GLuint texBuffer = 0;  // ribbons' texture coordinates
    // For kBackground and kSprite this holds an index into Scene::quads, cast to a pointer, rather
    // than an address.
    const void* pointer = nullptr;  // offset into the buffer, or the client array
    const void* texPointer = nullptr;
    const void* colours = nullptr;  // walls
    GLint first = 0;
    GLsizei count = 0;
    const uint16_t* indices = nullptr;
    // Stays white unless a key supplies a colour; kShortDepth draws never set the colour, since
    // their colour writes are masked.
    float colour[4] = {1, 1, 1, 1};
    GLuint texture = 0;
    // 0 leaves the GL line width as the previous draw set it; ShortKeys sets a width only for
    // GL_LINES.
    float lineWidth = 0;
    // Both are switched on just for this command and off again after its draw.
    bool cull = false, offset = false;
    std::array<float, 8> texCoords{};  // sprites
};

// Commands refer to matrices and quads by index, not by pointer, because push_back can reallocate
// these vectors while recording is still going on.
struct Scene {
    std::vector<std::array<float, 16>> matrices;
    std::vector<std::array<float, 12>> quads;
    std::vector<Command> commands;
};

// Pointer arithmetic done on integers. With a null base the result is a byte offset, which
// glVertexPointer reads as an offset into the bound array buffer.
const void* At(const void* base, size_t bytes) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + bytes);
}

// The layer's front buffer as the layer draws it, written out as bare draw calls.
class SceneRecorder {
public:
    // status_ is copied once here, so the recorded matrices and the visibility ring follow the
    // camera as it stood when the recorder was made. Show builds the recorder only after the view
    // has converged. The ring takes the visible quadrangle's corners in the order p0, p1, p3, p2.
    explicit SceneRecorder(maptest::CityStage& stage)
        : stage_(stage), layer_(*stage.layer()), status_(stage.control()->GetRenderMapStatus()) {
        const tagQuadrangle& q = status_.mapRound;
        ring_[0] = {q.p0.x, q.p0.y};
        ring_[1] = {q.p1.x, q.p1.y};
        ring_[2] = {q.p3.x, q.p3.y};
        ring_[3] = {q.p2.x, q.p2.y};
        body_ = stage.control()->GetFrameTexture(FrameTexture::kRoadHat);
        casing_ = stage.control()->GetFrameTexture(FrameTexture::kRoadHaloHat);
    }

    // Per layer index p there are two rounds over the fallback entries and then the entries. Round
    // 0 records thin lines, casings, regions and sprites; round 1 records road bodies and
    // decorations, so every casing of a layer comes before any body. Buildings come after all flat
    // layers, from entries only and without the ring test. scene_ is moved out at the end, so call
    // this once per recorder.
    Scene Record() {
        const CGridData& front = *stage_.FrontBuffer();
        float background[4];
        layer_.GetStyleEngine()->GetBackgroundColour(0, background);
        const CVArray<GridDrawLayerMan*>* lists[] = {&front.fallbackEntries, &front.entries};
        for (uint32_t p = 0; p < front.maxLayers; ++p) {
            for (int round = 0; round < 2; ++round) {
                for (const auto* list : lists) {
                    for (int i = 0; i < list->GetSize(); ++i) {
                        const GridDrawLayerMan& entry = *(*list)[i];
                        // Tiles whose bound misses the visible ring record nothing, not even a
                        // background.
                        if (!CBVDBHitTester().RectIntersectsPolygon(&entry.id.bound, ring_, 4)) continue;
                        // Backgrounds are recorded once per visible tile, on the first pass only,
                        // before that tile's flat objects.
                        if (p == 0 && round == 0) Background(entry, background);
                        // Tiles with entityFlag set, and tiles with no object at index p, still
                        // get their background but no draw objects.
                        if (entry.entityFlag || p >= uint32_t(entry.objects.GetSize()) || !entry.objects[int(p)])
                            continue;
                        Object(entry, *entry.objects[int(p)], round);
                    }
                }
            }
        }
        for (uint32_t p = 0; p < front.maxLayers; ++p)
            for (bool depth : {true, false})
                for (int i = 0; i < front.entries.GetSize(); ++i) Building(*front.entries[i], p, depth);
        return std::move(scene_);
    }

private:
    // Builds the matrix on the live GL matrix stack and reads it back, so a context must be
    // current. The push and pop leave the caller's modelview as it was. s turns level-18 plane
    // units into units at the current level: at level 16, s = 0.25, so a tile corner 1000 units
    // from the centre is translated by 250. k scales coordinates stored at the tile's coordLevel:
    // at level 18 with coordLevel 16, k = 4. Every call appends a new matrix, even for a tile that
    // already has one.
    int Matrix(const CBVDBID& id, bool scaled) {
        const CMapCamera& camera = *stage_.control()->GetRenderCamera();
        const double s = std::exp2(double(status_.fLevel) - 18);
        const float k = std::exp2(status_.fLevel - float(id.coordLevel));
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0, 0, -camera.GetEyeDistance());
        glScalef(camera.GetWorldScale(), camera.GetWorldScale(), camera.GetWorldScale());
        glRotatef(status_.fOverlooking, 1, 0, 0);
        glRotatef(status_.fRotation, 0, 0, 1);
        glTranslatef(float(s * (double(id.bound.left) - status_.ptCenter.x)),
                     float(s * (double(id.bound.bottom) - status_.ptCenter.y)), 0);
        if (scaled) glScalef(k, k, k);
        std::array<float, 16> m;
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        glPopMatrix();
        scene_.matrices.push_back(m);
        return int(scene_.matrices.size()) - 1;
    }
    // The quad is tile-sized, in the same s-scaled units as the translation, so it uses the
    // unscaled matrix. The widening to int64_t keeps right minus left from overflowing int. For
    // example, a bound 2048 units wide at level 16 gives w = 512.
    void Background(const GridDrawLayerMan& entry, const float colour[4]) {
        const double s = std::exp2(double(status_.fLevel) - 18);
        const float w = float(s * (int64_t(entry.id.bound.right) - entry.id.bound.left));
        const float h = float(s * (int64_t(entry.id.bound.top) - entry.id.bound.bottom));
        scene_.quads.push_back({0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0});
        Command c{Command::kBackground, Matrix(entry.id, false), GL_TRIANGLE_FAN};
        c.count = 4;
        for (int i = 0; i < 4; ++i) c.colour[i] = colour[i];
        c.pointer = reinterpret_cast<const void*>(scene_.quads.size() - 1);  // resolved when drawn
        scene_.commands.push_back(c);
    }
    // Returns 0 when the layer has no buffer of that name, and the caller then falls back to the
    // object's client array.
    GLuint Buffer(const _tavin_vi::CVString& name) { return layer_.GetVertexBuffer(name); }
    // Records keys in [first, end) under one shared matrix and skips keys with no indices. With a
    // buffer, pointer is a byte offset of vertexBase S3 vertices; without one, it is the client
    // address. The indices always point into client memory.
    void ShortKeys(const GridDrawLayerMan& entry, const GridDrawObj& o, const CVArray<tagDrawKey>& keys, int first,
                   int end, GLenum mode, Command::Kind kind, bool colours) {
        const int matrix = Matrix(entry.id, true);
        for (int k = first; k < end; ++k) {
            const tagDrawKey& key = keys[k];
            if (key.count == 0) continue;
            Command c{kind, matrix, mode};
            c.buffer = Buffer(o.nameS3);
            c.pointer = c.buffer ? At(nullptr, key.vertexBase * sizeof(_VPointS3)) : o.shortVerts.GetData() + key.vertexBase;
            c.indices = o.shortIndices.GetData() + key.start;
            c.count = GLsizei(key.count);
            if (colours)
                for (int i = 0; i < 4; ++i) c.colour[i] = key.colour[i];
            // Line keys with a width of 0 or less are drawn 1 wide. Triangle keys leave the width
            // untouched.
            c.lineWidth = mode == GL_LINES ? (key.width > 0 ? key.width : 1) : 0;
            scene_.commands.push_back(c);
        }
    }
    // Returns before calling Matrix when there are no ribbon vertices, so an empty object adds no
    // matrix.
    void Ribbons(const GridDrawLayerMan& entry, const GridDrawObj& o, const CVArray<tagDrawKey>& keys, GLuint texture,
                 bool decorations) {
        if (o.ribbonVerts.GetSize() == 0) return;
        const int matrix = Matrix(entry.id, true);
        for (int k = 0; k < keys.GetSize(); ++k) {
            const tagDrawKey& key = keys[k];
            Command c{Command::kRibbon, matrix, GL_TRIANGLE_STRIP};
            c.buffer = Buffer(o.nameF3);
            c.texBuffer = Buffer(o.nameTex);
            c.first = GLint(key.start);
            c.count = GLsizei(key.count);
            c.texture = texture;
            // Decoration keys, and any key naming a texture, use the layer texture with that name.
            // The key is dropped if that texture is missing or has GL name 0. Other keys keep the
            // frame texture passed in.
            if (decorations || !key.name1.IsEmpty()) {
                const tagTextureRecord* record = layer_.GetTexture(key.name1);
                if (!record || !record->texture.name) continue;
                c.texture = record->texture.name;
            }
            // A road key that names its own texture keeps the white default colour, so its texture
            // shows unchanged.
            if (decorations || key.name1.IsEmpty())
                for (int i = 0; i < 4; ++i) c.colour[i] = key.colour[i];
            scene_.commands.push_back(c);
        }
    }
    // Arcs split across the two rounds. Regions and sprites are recorded in round 0 only, so each
    // is drawn once per layer index.
    void Object(const GridDrawLayerMan& entry, const GridDrawObj& o, int round) {
        if (o.layerType == kBVGeoArc || o.layerType == kBVGeoArc3D) {
            if (round == 0) {
                ShortKeys(entry, o, o.thinLineKeys, 0, o.thinLineKeys.GetSize(), GL_LINES, Command::kShort, true);
                Ribbons(entry, o, o.casingKeys, casing_, false);
            } else {
                Ribbons(entry, o, o.roadKeys, body_, false);
                Ribbons(entry, o, o.decorationKeys, 0, true);
            }
        } else if (o.layerType == kBVGeoRegion2D && round == 0) {
            ShortKeys(entry, o, o.regionKeys, 0, o.regionKeys.GetSize(), GL_TRIANGLES, Command::kShort, true);
        } else if (o.layerType == kBVGeoImage && round == 0) {
            Sprites(entry, o);
        }
    }
    // Uses the unscaled matrix and applies k to the sprite's position and pixel size by hand. The
    // texture coordinates cover only the used part of a padded texture: a 24 x 20 sprite in a 32 x
    // 32 texture reaches s = 0.75 and t = 0.625. Their order follows the quad's corners:
    // bottom-left, top-left, top-right, bottom-right.
    void Sprites(const GridDrawLayerMan& entry, const GridDrawObj& o) {
        const int matrix = Matrix(entry.id, false);
        const float k = std::exp2(status_.fLevel - float(entry.id.coordLevel));
        for (int i = 0; i < o.images.GetSize(); ++i) {
            const tagGridImage& sprite = *o.images[i];
            const tagTextureRecord* record = layer_.GetTexture(sprite.name);
            if (!record || !record->texture.name) continue;
            const float x = k * sprite.x, y = k * sprite.y, w = k * record->width, h = k * record->height;
            scene_.quads.push_back({x, y, 0, x, y + h, 0, x + w, y + h, 0, x + w, y, 0});
            Command c{Command::kSprite, matrix, GL_TRIANGLE_FAN};
            c.pointer = reinterpret_cast<const void*>(scene_.quads.size() - 1);
            c.texCoords = {0, float(record->height) / record->texHeight, 0, 0, float(record->width) / record->texWidth,
                           0, float(record->width) / record->texWidth, float(record->height) / record->texHeight};
            c.texture = record->texture.name;
            c.count = 4;
            scene_.commands.push_back(c);
        }
    }
    // Buildings are recorded only when the level rounds to 18 or more. buildingKeys are read as
    // three equal thirds: walls, then filled roof keys, then outline keys. With 7 keys, third is
    // 2, and the keys used are 0–1, 2–3 and 4–5.
    void Building(const GridDrawLayerMan& entry, uint32_t p, bool depth) {
        if (std::lround(status_.fLevel) < 18 || entry.entityFlag || p >= uint32_t(entry.objects.GetSize())) return;
        const GridDrawObj* o = entry.objects[int(p)];
        if (!o || o->layerType != kBVGeoRegion3D || o->buildingKeys.GetSize() < 3) return;
        const int third = o->buildingKeys.GetSize() / 3;
        const int matrix = Matrix(entry.id, true);
        for (int k = 0; k < third; ++k) {
            const tagDrawKey& key = o->buildingKeys[k];
            if (key.count == 0) continue;
            // Walls are drawn from client arrays with per-vertex colours. The depth pass always
            // culls back faces; the colour pass culls only at level 18 or below.
            Command c{depth ? Command::kWallDepth : Command::kWall, matrix, GL_TRIANGLES};
            c.pointer = o->wallVerts.GetData();
            c.colours = o->wallColours.GetData();
            c.first = GLint(key.start);
            c.count = GLsizei(key.count);
            c.cull = depth || status_.fLevel <= 18;
            scene_.commands.push_back(c);
        }
        const Command::Kind kind = depth ? Command::kShortDepth : Command::kShortColour;
        const size_t before = scene_.commands.size();
        // The depth pass records no key colours, and BareFrame masks its colour writes; the colour
        // pass then draws over that depth with GL_LEQUAL.
        ShortKeys(entry, *o, o->buildingKeys, third, 2 * third, GL_TRIANGLES, kind, !depth);
        // Polygon offset is marked on the filled third only; the outline third recorded next draws
        // lines.
        for (size_t i = before; i < scene_.commands.size(); ++i) scene_.commands[i].offset = true;
        ShortKeys(entry, *o, o->buildingKeys, 2 * third, 3 * third, GL_LINES, kind, !depth);
    }

    maptest::CityStage& stage_;
    CGridLayer& layer_;
    CMapStatus status_;
    _tavin_vi::_VPoint ring_[4];
    GLuint body_ = 0, casing_ = 0;
    Scene scene_;
};

// The bare frame: the camera's clear, then the commands, state changed only where the kind
// of draw changes.
void BareFrame(const Scene& scene) {
    // Clears both colour and depth, because building passes depth-test against this frame's values
    // only.
    glClearColor(0.96f, 0.95f, 0.94f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    int kind = -1, matrix = -1;
    // ~0u is a sentinel so the first bind always happens, even for texture or buffer 0. Only the
    // texture cache survives a change of kind.
    GLuint buffer = ~0u, texture = ~0u;
    const void* pointer = nullptr;
    for (const Command& c : scene.commands) {
        // Any change of kind resets every toggle this function uses, then enables only what the
        // new kind needs. Scenes that interleave kinds pay that reset each time.
        if (int(c.kind) != kind) {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glColorMask(1, 1, 1, 1);
            glEnableClientState(GL_VERTEX_ARRAY);
            if (c.kind == Command::kRibbon || c.kind == Command::kSprite) {
                glEnable(GL_TEXTURE_2D);
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            if (c.kind >= Command::kWallDepth) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LEQUAL);
                glPolygonOffset(1.0f, 0.5f);
                // Depth-only passes write depth but no colour, which primes the depth buffer for
                // the colour pass of the same geometry.
                if (c.kind == Command::kWallDepth || c.kind == Command::kShortDepth) glColorMask(0, 0, 0, 0);
                if (c.kind == Command::kWall || c.kind == Command::kShortColour) {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                }
                if (c.kind == Command::kWall) glEnableClientState(GL_COLOR_ARRAY);
            }
            kind = int(c.kind);
            // The buffer and pointer caches are cleared, because a kind change may have left a
            // different vertex pointer set.
            buffer = ~0u;
            pointer = nullptr;
        }
        if (c.matrix != matrix) {
            glLoadMatrixf(scene.matrices[size_t(c.matrix)].data());
            matrix = c.matrix;
        }
        // Culling and polygon offset are per command, and each is disabled again after its draw.
        if (c.cull) glEnable(GL_CULL_FACE), glCullFace(GL_BACK);
        if (c.offset) glEnable(GL_POLYGON_OFFSET_FILL);
        switch (c.kind) {
            case Command::kBackground:
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                // Turns the index stored in pointer back into the quad's client array.
                glVertexPointer(3, GL_FLOAT, 0, scene.quads[reinterpret_cast<uintptr_t>(c.pointer)].data());
                glColor4f(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
                glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
                break;
            case Command::kRibbon:
                // The vertex and texture-coordinate pointers latch the buffer bound at the moment
                // they are set. Unbinding afterwards keeps later client-array draws from reading a
                // buffer. The cache is keyed on the vertex buffer alone.
                if (c.buffer != buffer) {
                    glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
                    glVertexPointer(3, GL_FLOAT, 0, nullptr);
                    glBindBuffer(GL_ARRAY_BUFFER, c.texBuffer);
                    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
                    glBindBuffer(GL_ARRAY_BUFFER, 0);
                    buffer = c.buffer;
                }
                if (c.texture != texture) glBindTexture(GL_TEXTURE_2D, texture = c.texture);
                glColor4f(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
                glDrawArrays(c.mode, c.first, c.count);
                break;
            case Command::kSprite:
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                if (c.texture != texture) glBindTexture(GL_TEXTURE_2D, texture = c.texture);
                glVertexPointer(3, GL_FLOAT, 0, scene.quads[reinterpret_cast<uintptr_t>(c.pointer)].data());
                glTexCoordPointer(2, GL_FLOAT, 0, c.texCoords.data());
                glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
                break;
            case Command::kWallDepth:
            case Command::kWall:
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glVertexPointer(3, GL_SHORT, 0, c.pointer);
                if (c.kind == Command::kWall) glColorPointer(4, GL_UNSIGNED_BYTE, 0, c.colours);
                glDrawArrays(c.mode, c.first, c.count);
                break;
            // kShort, kShortDepth and kShortColour are indexed draws. With no element buffer
            // bound, the indices are read from client memory.
            default:
                if (c.buffer != buffer || c.pointer != pointer) {
                    glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
                    glVertexPointer(3, GL_SHORT, 0, c.pointer);
                    glBindBuffer(GL_ARRAY_BUFFER, 0);
                    buffer = c.buffer;
                    pointer = c.pointer;
                }
                if (c.kind != Command::kShortDepth) glColor4f(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
                if (c.lineWidth > 0) glLineWidth(c.lineWidth);
                glDrawElements(c.mode, c.count, GL_UNSIGNED_SHORT, c.indices);
                break;
        }
        if (c.cull) glDisable(GL_CULL_FACE);
        if (c.offset) glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Restores the state the layer's own frame starts from, since Show alternates OurFrame and
    // BareFrame on one context.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glColorMask(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glLineWidth(1);
    // Waits for llvmpipe's threads, so the timed frame includes the rasterisation.
    glFinish();
}

// The layer's frame, drawn by the stage, then finished so its timing includes the fill, as the
// bare frame's does.
void OurFrame() {
    Stage().Frame();
    glFinish();
}

// Loads a view whole and records its bare frame.
Scene Show(const View& view) {
    // The recorded scene points into the front buffer's vertex and index arrays, so it is drawn
    // only right after this load; every benchmark calls Show before timing.
    maptest::CityStage& stage = Stage();
    stage.Look(view.level, maptest::CityStage::kTownX + view.dx, maptest::CityStage::kTownY + view.dy, view.overlook);
    // Exits rather than timing a frame that is still partly loaded.
    if (!stage.Converge()) {
        std::fprintf(stderr, "%s did not load\n", view.name);
        std::exit(1);
    }
    Scene scene = SceneRecorder(stage).Record();
    // llvmpipe compiles its pipelines on first use.
    for (int i = 0; i < 3; ++i) {
        OurFrame();
        BareFrame(scene);
    }
    return scene;
}

// Reports per-frame averages of the GL call counter's growth over the timed loop. The guard avoids
// dividing by zero when a run has no iterations.
void ReportCalls(benchmark::State& state, const glcount::GLCallCounts& before) {
    const glcount::GLCallCounts after = glcount::Read();
    const double n = double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["draws"] = double(after.drawCalls - before.drawCalls) / n;
    state.counters["vertices"] = double(after.vertices - before.vertices) / n;
    state.counters["binds"] = double(after.textureBinds - before.textureBinds) / n;
}

void FrameOurs(benchmark::State& state, const View* view) {
    // Show is called for its loading and warm-up; the scene it returns goes unused here.
    Show(*view);
    const glcount::GLCallCounts before = glcount::Read();
    for (auto _ : state) OurFrame();
    ReportCalls(state, before);
}

void FrameBare(benchmark::State& state, const View* view) {
    const Scene scene = Show(*view);
    const glcount::GLCallCounts before = glcount::Read();
    for (auto _ : state) BareFrame(scene);
    ReportCalls(state, before);
}

// The data blocks of a view and their bytes as the server has them.
struct Tiles {
    std::vector<CBVDBID> ids;
    std::vector<std::string> blocks;
};

// Each view's tile list is built on its first call and cached by the view's index in kViews. Show
// sets the camera first, so mapRound covers that view. Only blocks the generator returns with
// bytes are kept. If none have bytes, the list stays empty and this work repeats on every call.
const Tiles& TilesOf(const View& view) {
    static std::vector<Tiles> all(std::size(kViews));
    Tiles& tiles = all[size_t(&view - kViews)];
    if (!tiles.ids.empty()) return tiles;
    static const map_server::CityGenerator city;
    Show(view);
    const CMapStatus status = Stage().control()->GetRenderMapStatus();
    CVArray<CBVDBID> ids;
    CBVMDTileEnumerator::EnumerateTiles(int(std::lround(view.level)), status.mapRound.GetBoundRect(), ids, 0, 0, 0,
                                        nullptr);
    for (int i = 0; i < ids.GetSize(); ++i) {
        // Builds the generator's block key from the id's data level and its four index parts.
        map_server::DataBlock block{ids[i].dataLevel, {ids[i].index[0], ids[i].index[1], ids[i].index[2], ids[i].index[3]}};
        std::string bytes = city.entityBlock(block).bytes;
        if (bytes.empty()) continue;
        tiles.ids.push_back(ids[i]);
        tiles.blocks.push_back(std::move(bytes));
    }
    return tiles;
}

// Decoding happens inside the timed loop of both build benchmarks, so it cancels out of their
// ratio. The scratch buffer is reused across tiles.
void Decode(CBVDBEntiy& entity, const CBVDBID& id, const std::string& block, int level, _tavin_vi::CVBuffer& scratch) {
    entity.SetID(id);
    entity.Read(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()), 1000);
    entity.LevelFilter(level, scratch);
}

// A fresh entity is made for each tile, and each built entry is deleted inside the loop, so memory
// does not grow across iterations. The style read scope is held for the whole run.
void TileBuildOurs(benchmark::State& state, const View* view) {
    const Tiles& tiles = TilesOf(*view);
    const int level = int(std::lround(view->level));
    _tavin_vi::CVBuffer scratch;
    CStyleReadScope reading(Stage().layer()->GetStyleEngine());
    for (auto _ : state) {
        for (size_t t = 0; t < tiles.blocks.size(); ++t) {
            CBVDBEntiy entity;
            Decode(entity, tiles.ids[t], tiles.blocks[t], level, scratch);
            GridDrawLayerMan* entry = BuildGridEntry(entity, tiles.ids[t], level, 0, Stage().layer(), true);
            benchmark::DoNotOptimize(entry);
            _tavin_vi::VDelete(entry);
        }
    }
    // An iteration-invariant rate inverted gives seconds per tile: 40 tiles in 2 ms per iteration
    // read as 50 µs per tile.
    state.counters["tile"] = benchmark::Counter(double(tiles.blocks.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void OnBegin(GLenum, void*) {}
// Counts every emitted vertex into the polygon data, which is the benchmark's vertices total.
void OnVertex(void*, void* count) { ++*static_cast<int64_t*>(count); }
void OnEnd(void*) {}
// Hands back the new vertex's coordinate array as its data; OnVertex only counts and never reads
// it.
void OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void*) { *out = coords; }

// The peer: the same decode, and every ring the builders fill (regions, and roofs from
// level 18) through the GLU tessellator.
void TileBuildPeer(benchmark::State& state, const View* view) {
    const Tiles& tiles = TilesOf(*view);
    const int level = int(std::lround(view->level));
    _tavin_vi::CVBuffer scratch;
    GLUtesselator* tess = gluNewTess();
    // Odd winding, with the normal given as +z, so the tessellator need not compute a normal for
    // each polygon.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0, 0, 1);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(OnEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(OnCombine));
    std::vector<double> ring;
    int64_t vertices = 0;
    for (auto _ : state) {
        for (size_t t = 0; t < tiles.blocks.size(); ++t) {
            CBVDBEntiy entity;
            Decode(entity, tiles.ids[t], tiles.blocks[t], level, scratch);
            for (int l = 0; l < entity.GetLayerCount(); ++l) {
                const CBVDBGeoLayer& layer = *entity.GetLayer(l);
                const uint32_t type = layer.GetLayerType();
                // Layer type 7 is filled at every level and type 8 only from level 18, matching
                // the builders' rule in the comment above.
                if (type != 7 && !(type == 8 && level >= 18)) continue;
                for (int s = 0; s < layer.GetSetCount(); ++s) {
                    const auto& objects = layer.GetSet(s)->GetObjects();
                    for (int i = 0; i < objects.GetSize(); ++i) {
                        const auto* region = static_cast<const CBVDBGeoPoints16*>(objects[i]);
                        // Rings of fewer than 3 points cannot be filled and are skipped.
                        if (!region || region->GetPointCount() < 3) continue;
                        ring.clear();
                        // Points are stored three 16-bit values apiece; x and y are taken, and z
                        // is set to 0.
                        for (int p = 0; p < region->GetPointCount(); ++p)
                            ring.insert(ring.end(), {double(region->GetPoints()[3 * p]),
                                                     double(region->GetPoints()[3 * p + 1]), 0.0});
                        gluTessBeginPolygon(tess, &vertices);
                        gluTessBeginContour(tess);
                        // The ring is fully built before the first gluTessVertex, because GLU
                        // keeps these pointers until gluTessEndPolygon, and growing the vector
                        // mid-contour could move them.
                        for (size_t k = 0; k < ring.size(); k += 3) gluTessVertex(tess, &ring[k], &ring[k]);
                        gluTessEndContour(tess);
                        gluTessEndPolygon(tess);
                    }
                }
            }
        }
    }
    gluDeleteTess(tess);
    // vertices accumulates over every iteration and is used once here, so the tessellation cannot
    // be optimised away.
    benchmark::DoNotOptimize(vertices);
    state.counters["tile"] = benchmark::Counter(double(tiles.blocks.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    // llvmpipe reads LP_NUM_THREADS, so the value is printed to tell runs with different thread
    // counts apart.
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("LP_NUM_THREADS=%s, %d x %d\n", threads ? threads : "(unset: llvmpipe's default)", kWidth, kHeight);
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    for (const View& view : kViews) {
        const std::string name = view.name;
        // view points into kViews, which TilesOf relies on. RegisterBenchmark copies the name, so
        // the temporary string can go.
        benchmark::RegisterBenchmark(("frame " + name + " ours").c_str(), FrameOurs, &view)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("frame " + name + " bare GL").c_str(), FrameBare, &view)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("tile build " + name + " ours").c_str(), TileBuildOurs, &view)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("tile build " + name + " GLU").c_str(), TileBuildPeer, &view)
            ->Unit(benchmark::kMillisecond);
        // RatioReporter matches each pair by benchmark name, with ours first and the peer second,
        // so these strings must match the registered names exactly.
        pairs.push_back({"frame, " + name, "frame " + name + " ours", "frame " + name + " bare GL"});
        pairs.push_back({"tile build, " + name + " (peer: decode + GLU fill of regions and roofs only)",
                         "tile build " + name + " ours", "tile build " + name + " GLU"});
    }
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
