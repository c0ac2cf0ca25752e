// The map control's record queries: the offline cities, the cities offered for download and
// the city directory as bundles for the view layer, and the city under the view's centre.
#include "framework/map/control/MapControl.h"

#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCDirectory.h"
#include "framework/data/offline/BVDCUserdat.h"
#include "framework/data/offline/BVDCUserdatRecord.h"
#include "framework/data/offline/BVMDDataVMP.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/map/base/LevelRounding.h"
#include "framework/map/control/MapControlShared.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVArray;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;
using BundleArray = CVArray<CVBundle, CVBundle&>;

// City types of the bundles ("cty").
constexpr int kNationalCity = 0;
constexpr int kProvince = 1;
constexpr int kCity = 2;

// The square around the view's centre that the current city must meet, in plane units.
constexpr int kCurrentCityReach = 500;

int CityTypeOf(int32_t id, bool hasCities) {
    if (id == CBVDCUserdat::kNationalCityId) return kNationalCity;
    return hasCities ? kProvince : kCity;
}

// The data a directory city offers, as the data component's data types ORed: the vector map
// always, real-time traffic and satellite imagery where the record says so.
int DataTypesOf(const CBVDCDirectoryRecord& city) {
    int types = CBVDCDirectory::kVectorMap;
    if (city.its & 1) types |= CBVDCDirectory::kTraffic;
    if (city.dom) types |= CBVDCDirectory::kSatellite;
    return types;
}

// What the list of offline cities and one offline city share; values from the device's side.
void WriteOfflineCity(const CBVDCUserdatRecord& record, CVBundle& city) {
    const CBVDCUserdatElement& local = record.local;
    city.SetInt(CVString("id"), local.i);
    city.SetInt(CVString("status"), local.d);
    city.SetInt(CVString("up"), local.u);
    city.SetString(CVString("name"), local.n);
    city.SetInt(CVString("size"), local.s);
    city.SetInt(CVString("x"), int(local.x));
    city.SetInt(CVString("y"), int(local.y));
    city.SetString(CVString("pinyin"), local.p);
    city.SetInt(CVString("ratio"), local.r);
    city.SetInt(CVString("cty"), CityTypeOf(local.i, false));
    city.SetInt(CVString("lev"), local.l);
}

// A directory city; the tree form adds the file stem and, under "child", the cities of a
// province (the directory's depth is bounded when it is read).
CVBundle DirectoryCityBundle(const CBVDCDirectoryRecord& record, bool tree) {
    CVBundle city;
    city.SetInt(CVString("id"), record.id);
    city.SetString(CVString("name"), record.name);
    city.SetInt(CVString("size"), record.s);
    city.SetInt(CVString("dataset"), DataTypesOf(record));
    city.SetInt(CVString("cty"), CityTypeOf(record.id, record.children.GetSize() > 0));
    if (!tree) return city;
    city.SetString(CVString("pinyin"), record.p);
    if (record.children.GetSize() > 0) {
        BundleArray children;
        for (int i = 0; i < record.children.GetSize(); ++i)
            if (record.children[i]) {
                CVBundle child = DirectoryCityBundle(*record.children[i], true);
                children.Add(child);
            }
        city.SetBundleArray(CVString("child"), children);
    }
    return city;
}

// Asks the data component for the directory records of command (with param) and writes them
// to out's "cities": 1, or 0 with out untouched when the component gave no list.
int WriteDirectoryCities(int command, void* param, bool tree, CVBundle& out) {
    IVMapDataengineInterface* engine = CMapControlShared::Get().GetDataEngine();
    CVArray<CBVDCDirectoryRecord> records;
    if (!engine || engine->Command(command, param, &records) != 1) return 0;
    BundleArray cities;
    for (int i = 0; i < records.GetSize(); ++i) {
        CVBundle city = DirectoryCityBundle(records[i], tree);
        cities.Add(city);
    }
    out.SetBundleArray(CVString("cities"), cities);
    return 1;
}

// The data type a current-city query names; 0 for none.
int CurrentCityDataType(const CVString* queryType) {
    if (!queryType) return 0;
    if (queryType->Compare("map") == 0) return CBVDCDirectory::kVectorMap;
    if (queryType->Compare("sat") == 0) return CBVDCDirectory::kSatellite;
    if (queryType->Compare("its") == 0) return CBVDCDirectory::kTraffic;
    return 0;
}

}  // namespace

int CVMapControl::GetOfflineRecords(CVBundle& out) {
    IVMapDataengineInterface* engine = CMapControlShared::Get().GetDataEngine();
    CVArray<CBVDCUserdatRecord> records;
    if (!engine || engine->Command(CBVMDDataVMP::kOfflineRecords, nullptr, &records) != 1) return 0;
    BundleArray cities;
    for (int i = 0; i < records.GetSize(); ++i) {
        CVBundle city;
        WriteOfflineCity(records[i], city);
        // Offline cities hold vector-map files.
        city.SetInt(CVString("dataset"), CBVDCDirectory::kVectorMap);
        city.SetInt(CVString("svr_size"), records[i].server.s);
        cities.Add(city);
    }
    out.SetBundleArray(CVString("records"), cities);
    return 1;
}

int CVMapControl::GetOfflineRecord(int id, CVBundle& out) {
    IVMapDataengineInterface* engine = CMapControlShared::Get().GetDataEngine();
    int32_t cityId = id;
    CBVDCUserdatRecord record;
    if (!engine || engine->Command(CBVMDDataVMP::kOfflineRecord, &cityId, &record) != 1) return 0;
    WriteOfflineCity(record, out);
    out.SetInt(CVString("ver"), record.local.v);
    out.SetString(CVString("headchar"), record.local.h);
    return 1;
}

int CVMapControl::GetDownloadableCities(CVBundle& out) {
    return WriteDirectoryCities(CBVMDDataVMP::kHotCities, nullptr, false, out);
}

int CVMapControl::GetCityTree(const CVString& key, CVBundle& out) {
    CVString search = key;
    return WriteDirectoryCities(CBVMDDataVMP::kSearchCities, &search, true, out);
}

int CVMapControl::GetCurrentCity(CVBundle& io) {
    const CVString rst("rst");
    io.SetInt(rst, -1);
    const int dataType = CurrentCityDataType(io.GetString(CVString("querytype")));
    IVMapDataengineInterface* engine = CMapControlShared::Get().GetDataEngine();
    CBVDCDirectory* directory = nullptr;
    if (!dataType || !engine || engine->Command(CBVDCConfig::kGetDirectory, nullptr, &directory) != 1 || !directory)
        return 0;
    const CMapStatus& status = current_;
    const int x = int(status.ptCenter.x), y = int(status.ptCenter.y);
    const CVRect around(x - kCurrentCityReach, y + kCurrentCityReach, x + kCurrentCityReach, y - kCurrentCityReach);
    CVArray<CBVDCDirectoryRecord> records;
    if (!directory->QueryRecords(dataType, RoundHalfAwayFromZero(status.fLevel), &around, records)) return 0;
    const CBVDCDirectoryRecord* city = nullptr;
    for (int i = 0; i < records.GetSize() && !city; ++i)
        if (dataType != CBVDCDirectory::kTraffic || (records[i].its & 1)) city = &records[i];
    if (!city) return 0;
    io.SetInt(CVString("code"), city->id);
    io.SetString(CVString("name"), city->name);
    if (dataType == CBVDCDirectory::kVectorMap) io.SetInt(CVString("level"), city->l);
    io.SetInt(rst, 0);
    return 1;
}

}  // namespace _tavin_framework
