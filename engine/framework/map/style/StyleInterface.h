// What the map control and the layers ask of the style engine: style records by id, level,
// kind and style file, images from the resource pack, and the pack's JSON style lists; and
// the label style record the layers hand to their label-texture operations.
#pragma once

#include <cstdint>

#include "framework/map/style/StyleRecords.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// How a label looks: drawn text, or an image named by the style. Filled by the caller
// and, for images, by the style engine's GetImage (image.name names the image).
struct tagLabelStyle {
    static constexpr uint32_t kText = kStyleKindText;
    static constexpr uint32_t kImage = kStyleKindPoint;
    static constexpr uint32_t kIcon = kStyleKindIcon;

    uint32_t kind = kText;
    // Packed colours (red in the lowest byte, then green, blue, alpha) in the low 32 bits.
    uint64_t textColour = 0xFF000000;
    uint64_t haloColour = 0;
    uint64_t backgroundColour = 0;
    uint8_t fontSize = 0;   // points; the texture is drawn at points x the density scale
    uint8_t haloWidth = 0;  // non-zero: a halo in the halo colour
    tagImageRes image;
};

// The style engine. Every operation may be called from the main thread and the data
// thread; the engine guards its tables with one lock. Getters answer 0 or null rather than
// failing. Records and images handed out belong to the table they came from: the main
// thread may use them until it calls SwapLoaded; any other thread holds a read scope
// (BeginRead / EndRead, or CStyleReadScope) while it uses them, which keeps every table
// it may have read from alive.
class IVStyleInterface : public IVInterface {
public:
    // Messages 65289 whose parameter's low 32 bits equal the state (or are 0, as the data
    // engine posts them) start a reload.
    virtual void SetState(uint32_t state) = 0;
    // Installs a waiting update and reads path + name as the pack. 1 read, 0 failed. The
    // path is the style folder and ends with its separator.
    virtual int OpenPack(const _tavin_vi::CVString& path, const _tavin_vi::CVString& name) = 0;
    // The binary style files of path are read on demand for this mode, dpi and scale. 1.
    virtual int SetMode(const _tavin_vi::CVString& path, int dpi, int modeIndex, float scale) = 0;
    // Main thread, between frames: a table the loader finished becomes current. 0.
    virtual int SwapLoaded() = 0;
    // Drops what was read of the binary style files.
    virtual void ClearLevels() = 0;
    // The first record of the asked kind that style file fileIndex lists for id at level
    // (1 is the first level); null when there is none.
    virtual tagStyleRecord* GetStyle(uint32_t id, int level, uint32_t kind, int fileIndex) = 0;
    // Red, green, blue, alpha in 0-1 of style file 0-3; zeros for others.
    virtual void GetBackgroundColour(int fileIndex, float rgba[4]) = 0;
    // The bytes of the pack's "EmptyHeatMap.png" / "SatEmptyMap.jpeg" in a block the caller
    // frees with CVMem::Deallocate. 1, or 0 (nothing handed out) while a reload runs or
    // when the pack has no such entry.
    virtual int GetEmptyHeatMapImage(uint8_t** bytes, uint32_t* length) = 0;
    virtual int GetSatelliteEmptyImage(uint8_t** bytes, uint32_t* length) = 0;
    // The smallest powers of two not below width and height (0 stays 0).
    virtual void GetPowerOfTwoSize(uint32_t width, uint32_t height, uint32_t* width2, uint32_t* height2) = 0;
    // Decodes the pack's PNG named image.name into power-of-two pixels / into the bitmap.
    // 1 when the record holds the image afterwards.
    virtual int GetImage(tagImageRes& image) = 0;
    virtual int GetBitmap(tagImageRes& image) = 0;
    // Reads the pack's "point.sty", "line.sty" and "imgres.cfg". 1, or 0 when one is
    // missing or unreadable.
    virtual int LoadStyles() = 0;
    virtual void FreeStyles() = 0;
    // The image of the point style at position 1..count of "point.sty".
    virtual tagImageRes* GetPointImage(int position) = 0;
    // Entry id - 60 of "line.sty".
    virtual const tagLineStyle* GetLineStyle(uint32_t id) = 0;

    // A thread other than the main thread brackets its use of records with these.
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;

protected:
    ~IVStyleInterface() = default;
};

// Holds a read scope of a style engine (null: none) for its own scope.
class CStyleReadScope {
public:
    explicit CStyleReadScope(IVStyleInterface* style) : style_(style) {
        if (style_) style_->BeginRead();
    }
    ~CStyleReadScope() {
        if (style_) style_->EndRead();
    }
    CStyleReadScope(const CStyleReadScope&) = delete;
    CStyleReadScope& operator=(const CStyleReadScope&) = delete;

private:
    IVStyleInterface* style_;
};

}  // namespace _tavin_framework
