/*
 * Builds the entity an image tile is handed out as: an image layer holding one image object that
 * adopts the decoded pixels, then empty line layers. Any failure deletes what was built and
 * returns null.
 */
#include "framework/data/satellite/BVDDTileEntity.h"

#include "framework/data/geo/BVDBGeoImage.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

CBVDBEntiy* BVDDMakeTileEntity(const CBVDBID& id, uint8_t* pixels, uint32_t size, uint32_t width, uint32_t height,
                               uint32_t depth, int emptyLineLayers) {
    CBVDBEntiy* entity = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
    CBVDBGeoLayer* images = entity ? entity->AddEmptyLayer(kBVGeoImage) : nullptr;
    // The set holds its own image object; the pixels move into it without a copy.
    CBVDBGeoImage* image = nullptr;
    // AddCopy stores a copy, so the object to fill is found again as the last object of the
    // layer's last set.
    if (images && images->AddCopy(kBVGeoImage, 0, CBVDBGeoImage())) {
        auto& objects = images->GetSet(images->GetSetCount() - 1)->GetObjects();
        image = static_cast<CBVDBGeoImage*>(objects[objects.GetSize() - 1]);
    }
    if (!image || !image->SetImageData(pixels, size, width, height, depth)) {
        _tavin_vi::CVMem::Deallocate(pixels);
        _tavin_vi::VDelete(entity);
        return nullptr;
    }
    entity->SetID(id);
    // At this point the pixels belong to the image, so on failure only the entity is deleted.
    for (int i = 0; i < emptyLineLayers; ++i)
        if (!entity->AddEmptyLayer(kBVGeoArc)) {
            _tavin_vi::VDelete(entity);
            return nullptr;
        }
    return entity;
}

}  // namespace _tavin_framework
