// Whole offline city files (".dat") of the synthetic city: the same entity blocks the vUnit
// batches carry, laid out with the file's header, layers and four levels of index tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "map_server/CityGenerator.h"

namespace map_server {

struct CityFileOptions {
    uint32_t cityId = 131;
    // Rows of the level table the file holds, one layer each (rows 0-3: levels 11-22). The
    // file covers one block set of row 0 around the town, so rows up to 7 fit its grid.
    int firstRow = 0;
    int lastRow = 3;
    bool compress = true;  // zlib-pack blocks where that makes them smaller
};

// The file's world rectangle: the block set of row 0 (524288 units square) holding the
// town's centre. Every row's data blocks inside it are the server's own data blocks.
Rect cityFileBounds(const CityGenerator& city);

// The data blocks of a row the file holds: every block of each parcel that meets the town
// (rows 0 and 1) or the row's features (coarser rows), inside the file's bounds.
std::vector<DataBlock> cityFileBlocks(const CityGenerator& city, int row);

// The whole file. Held blocks with something in them carry their entity block, the others
// are marked empty (parcel entry 0); tables with no held block below them are absent.
// Bytes 0-31 hold the file's MD5 text as the take-over checks it (sampledMd5Hex).
std::string writeCityFile(const CityGenerator& city, const CityFileOptions& options = {});

// The digest a city file's take-over compares with its first 32 bytes: over bytes 32 to the
// end when that is at most 1 MiB, else over three stretches of 204800 bytes from byte 32,
// from the middle (length / 2) and from length - 204800, as one message.
std::string sampledMd5Hex(const std::string& file);

}  // namespace map_server
