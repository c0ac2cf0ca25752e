/*
 * Satellite tile hooks for the shared tile store. The store key comes from the id's satellite key,
 * and downloaded JPEG bytes are written under it; an empty tile becomes the style's placeholder.
 * LoadEntity decodes the stored bytes, or the placeholder, into a new tile entity. Each store_
 * access takes storeLock_, since the download worker writes while the data thread reads, and
 * decoding runs outside the lock.
 */
#include "framework/data/satellite/BVDDDataTMP.h"

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/satellite/BVDDTileEntity.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/gdi/VOSJpeg.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// Ready message handed to the base setup; it is posted once for each parse pass that stored a
// tile.
constexpr uint32_t kSatelliteReady = 31;

// Decoded pixels of a JPEG, freed with the holder unless taken.
struct DecodedJpeg {
    // size enters the decoder holding the input length, and what the decoder leaves there is
    // passed on as the pixel block's size.
    explicit DecodedJpeg(const uint8_t* bytes, int length) : size(length) {
        // Null or empty input never reaches the decoder, so pixels stays null.
        pixels = bytes && length > 0 ? _tavin_vi::DecodeJpegFromMemory(bytes, &size, &width, &height, &bitsPerPixel)
                                     : nullptr;
    }
    ~DecodedJpeg() { _tavin_vi::CVMem::Deallocate(pixels); }
    uint8_t* Take() {
        uint8_t* taken = pixels;
        pixels = nullptr;
        return taken;
    }
    uint8_t* pixels = nullptr;
    int size = 0;
    unsigned width = 0, height = 0, bitsPerPixel = 0;
};

}  // namespace

CBVDDDataTMP::CBVDDDataTMP()
    : CBVDDTileStore({"DMTempdat", "DMTempidx", kRequestType, kReceiving, CBVDDTilePackage::kSatellite,
                      kSatelliteReady, false}) {}

int CBVDDDataTMP::StoreKey(const CBVDBID& id, CVString& key) const { return id.GetSatelliteKey(key); }

int CBVDDDataTMP::TileUrl(int level, const CVString& keys, CVString& url) {
    return CBVDBUrlComposer().GetSatelliteTileUrl(url, level, keys);
}

// Length 0 means the server has no image, so the placeholder is stored instead; bytes then points
// into placeholder, which has to live until SetData. An existing value is removed first so the new
// bytes replace it.
bool CBVDDDataTMP::StoreTile(CBVDBID& id, const uint8_t* bytes, int32_t length) {
    if (length < 0) return false;
    CVString key;
    if (!StoreKey(id, key) || key.IsEmpty()) return false;
    _tavin_vi::CVBuffer placeholder;
    if (length == 0) {
        if (!config_ || !config_->satelliteStyle.dataBlock.Copy(placeholder)) return false;
        bytes = placeholder.GetData();
        length = int32_t(placeholder.GetSize());
    }
    CBVDBScopedLock hold(&storeLock_);
    if (!store_) return false;
    if (store_->IsKeyExist(key)) store_->Remove(key);
    return store_->SetData(key, bytes, length) != 0;
}

CBVDBEntiy* CBVDDDataTMP::LoadEntity(const CBVDBID& id) {
    CVString key;
    if (!StoreKey(id, key) || key.IsEmpty() || !config_) return nullptr;
    _tavin_vi::CVBuffer bytes;
    if (config_->directory.HasSatellite(id.flag, &id.bound)) {
        unsigned char* stored = nullptr;
        int length = 0;
        {
            CBVDBScopedLock hold(&storeLock_);
            // Only the read is locked; the copied bytes are decoded after the lock is released,
            // then freed here.
            if (!store_ || !store_->GetData(key, &stored, &length) || !stored) return nullptr;
        }
        DecodedJpeg image(stored, length);
        _tavin_vi::CVMem::Deallocate(stored);
        // A value that will not decode is dropped, so IsStored turns false and the tile is
        // downloaded again; store_ is checked again because the lock was released meanwhile.
        if (!image.pixels) {
            CBVDBScopedLock hold(&storeLock_);
            if (store_) store_->Remove(key);
            return nullptr;
        }
        return BVDDMakeTileEntity(id, image.Take(), uint32_t(image.size), image.width, image.height,
                                  image.bitsPerPixel, 2);
    }
    // Where the directory shows no satellite data, the placeholder is decoded afresh on each call.
    if (!config_->satelliteStyle.dataBlock.Copy(bytes)) return nullptr;
    DecodedJpeg image(bytes.GetData(), int(bytes.GetSize()));
    if (!image.pixels) return nullptr;
    return BVDDMakeTileEntity(id, image.Take(), uint32_t(image.size), image.width, image.height, image.bitsPerPixel, 2);
}

int CBVDDDataTMP::Command(int id, void* /*param*/, void* /*out*/) {
    switch (id) {
        case 500: return StoreSize();
        case 501: return ClearEverything();
        case 502: return CommitStore();
        default: return 0;
    }
}

}  // namespace _tavin_framework
