// The builders that fill a base-map draw object from one geometry layer of a map data unit:
// filled regions, extruded buildings, thin lines, road ribbons with casings and repeated
// icons, and image sprites. Each runs once per object on the map control's data thread
// and asks the object's owner layer for styles (a set without a style of the needed kind at
// the level is not drawn there) and for texture references.
//
// level is the display level and mode the style mode (the style file the styles come
// from). Local coordinates are those of the unit: one unit is 2^(18 - coord level) world
// units. Runs of 16-bit indices never reach 65536: when a set's geometry outgrows one run,
// its key is split and the next key counts from a later vertex (tagDrawKey::vertexBase).
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBGeoLayer.h"
#include "framework/map/basemap/GridDrawObj.h"

namespace _tavin_framework {

// Regions (layer type 7): triangles in shortVerts / shortIndices and one region key per
// drawn set (more when a set outgrows a run); in style mode 5 also floatVerts.
void BuildRegions(GridDrawObj& object, const CBVDBID& id, const CBVDBGeoLayer& layer, int level, uint32_t mode);
// Buildings are built, and drawn, from this level on.
constexpr int kBuildingLevel = 18;

// Buildings (layer type 8), from level 18: walls, roofs and roof outlines, as three runs of
// buildingKeys of equal length (padded with empty keys where a set needed more keys in one
// of them).
void BuildBuildings(GridDrawObj& object, const CBVDBGeoLayer& layer, int level, uint32_t mode);

// Lines whose style is one pixel wide (layer types 4 and 12): GL line pairs.
void BuildThinLines(GridDrawObj& object, const CBVDBID& id, const CBVDBGeoLayer& layer, int level, uint32_t mode);
// Wider lines: ribbons with casings and decorations. With vertex buffers the ribbons are
// one triangle strip and keys count vertices; without, indexed triangles. 2-D arcs (layer
// type 4) may get square caps, 3-D arcs (type 12) never.
void BuildRoads(GridDrawObj& object, const CBVDBID& id, const CBVDBGeoLayer& layer, int level, uint32_t mode,
                bool forVertexBuffers);

// Images (layer type 9): one sprite per decoded image, padded to powers of two and
// registered under the unit's name.
void BuildImages(GridDrawObj& object, const CBVDBID& id, const CBVDBGeoLayer& layer, int level);

// The texture key of a unit's images: "<coord level>_<data type>_<x>_<y>_<name 1>" for data
// type 0x10001, else "<coord level>_<data type>_<left>_<right>_<top>_<bottom>".
_tavin_vi::CVString GridImageName(const CBVDBID& id);

}  // namespace _tavin_framework
