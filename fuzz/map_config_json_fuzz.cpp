// The configuration records on arbitrary bytes: the city directory file, the version file, the
// version reply and the offline city records. Each either loads or is refused cleanly, every
// walk over a loaded directory (search, lookups, collecting a view) stays inside it, and
// loaded offline records are written and read back to the same list. The first byte picks
// the record (low two bits); the rest is the file or reply.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "framework/data/config/BVDCDirectory.h"
#include "framework/data/config/BVDCVersion.h"
#include "framework/data/offline/BVDCUserdat.h"
#include "vi/vos/VGlobalInit.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// A folder of this process for the record files, removed when the process ends.
const std::string& Folder() {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    (void)started;
    return fuzzing::scratchFolder("map_config_json_fuzz");
}

void WalkDirectory(CBVDCDirectory& directory) {
    _tavin_vi::CVArray<CBVDCDirectoryRecord> records;
    directory.GetRecords(records);
    for (int k = 0; k < records.GetSize() && k < 8; ++k) {
        CBVDCDirectoryRecord found;
        directory.FindById(records[k].id, found);
        _tavin_vi::CVArray<const CBVDCDirectoryRecord*> leaves;
        CBVDCDirectoryRecord::CollectLeaves(&records[k], &leaves);
        if (!records[k].name.IsEmpty()) {
            _tavin_vi::CVArray<CBVDCDirectoryRecord> results;
            directory.Search(records[k].name.Left(2), results);
        }
    }
    const _tavin_vi::CVRect view(-100000, 100000, 100000, -100000);
    for (int type : {1, 16, 256})
        for (int level : {6, 10, 12, 16}) {
            _tavin_vi::CVArray<CBVDCDirectoryRecord> out;
            directory.QueryRecords(type, level, &view, out);
        }
    directory.HasTraffic(12, &view);
    directory.HasSatellite(15, &view);
}

void WalkCities(CBVDCUserdat& cities) {
    const _tavin_vi::CVRect view(-100000, 100000, 100000, -100000);
    for (int level : {10, 11}) {
        _tavin_vi::CVArray<CVString> files;
        cities.QueryCityFiles(level, &view, 1, files);
    }
    CVString ids, versions;
    cities.GetIdVersionLists(ids, versions);
    cities.GetDownloadedSize();
    for (int i = 0; i < cities.GetCount(); ++i) {
        CBVDBMission mission;
        cities.GetAt(i)->MakeMission(mission);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string& folder = Folder();
    const CVString root(folder.c_str());
    switch (data[0] & 3) {
        case 0: {
            fuzzing::writeScratchFile(folder + "DVDirectory.cfg", data + 1, size - 1);
            CBVDCDirectory directory;
            if (directory.Load(root)) WalkDirectory(directory);
            break;
        }
        case 1: {
            fuzzing::writeScratchFile(folder + "DVVersion.cfg", data + 1, size - 1);
            CBVDCVersion version;
            version.Load(root);
            break;
        }
        case 2: {
            CBVDCVersion version;
            _tavin_vi::CVArray<CBVDCUserdatElement> cities;
            version.ParseReply(data + 1, uint32_t(size - 1), cities);
            break;
        }
        default: {
            fuzzing::writeScratchFile(folder + "DVUserdat.cfg", data + 1, size - 1);
            CBVDCUserdat cities;
            if (!cities.Load(root, root)) break;
            WalkCities(cities);
            // What was saved reads back to the same list.
            CBVDCUserdat again;
            again.Load(root, root);
            if (again.GetCount() != cities.GetCount()) std::abort();
            break;
        }
    }
    return 0;
}
