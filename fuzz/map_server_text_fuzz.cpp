// The map data engine's readers of small server documents and old files: the heat-map city
// list (DVHotMap.cfg, as it comes from the server and as it is read back from its file), a
// city's traffic events, and the settings file of the older client that is taken over at the
// first start. A city list that is taken reads back the same from its file; every event label
// is found again by its key; a settings file is deleted once read and either taken over
// whole or not at all.
//
// Input: a byte that picks the reader (modulo 3: 0 the city list, 1 traffic events, 2 the
// old settings file), then the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "PickedReader.h"
#include "ScratchFolder.h"
#include "framework/data/config/BVDCHEMCfg.h"
#include "framework/data/sysconfig/LegacySettings.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "framework/data/traffic/BVIDEventStore.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VGlobalInit.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

std::string folder() { return fuzzing::scratchFolder("map_server_text_fuzz"); }

void cityList(std::string_view bytes) {
    const CVString root(folder().c_str());
    std::remove((folder() + "DVHotMap.cfg").c_str());
    CBVDCHEMCfg list;
    if (list.Load(root, nullptr, 0) != 1) std::abort();   // no file yet: the list as it is
    const int taken = list.Load(root, bytes.data(), int(bytes.size()));
    _tavin_vi::CVBundle bundle;
    bundle.SetInt(CVString("code"), 131);
    bundle.SetString(CVString("name"), CVString("city"));
    (void)list.IsHeatMapCity(&bundle);
    if (!taken) return;
    CBVDCHEMCfg again;
    again.Load(root, nullptr, 0);
    if (again.GetCount() != list.GetCount() || again.GetVersion() != list.GetVersion()) std::abort();
}

void trafficEvents(std::string_view bytes) {
    CBVIDDataEVTElement element;
    int error = 0;
    if (element.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), 1700000000, error) != 0)
        return;
    const CBVIDDataEVTElement copy = element;
    if (copy.labels.GetSize() != element.labels.GetSize()) std::abort();
    for (int i = 0; i < element.labels.GetSize(); ++i) {
        const CBVDBGeoMEventLable* found = copy.FindLabel(element.labels[i]->key);
        if (!found || std::string_view(found->key, sizeof found->key) !=
                          std::string_view(element.labels[i]->key, sizeof element.labels[i]->key))
            std::abort();
    }
}

// A settings store that remembers what it was told.
class RecordingSettings final : public IVSysConfigInterface {
public:
    std::map<std::u16string, std::u16string> values;
    bool committed = false;

    uint32_t QueryInterface(const CVString&, IVInterface**) override { return _tavin_vi::kVComNoInterface; }
    int Release() override { return 1; }
    int AddRef() override { return 1; }
    int Init(const CVString&, const CVString&, const CVString&, int, int, int, const CVString&) override { return 1; }
    int SetInt(const CVString& key, int value) override { return Put(key, std::to_string(value)); }
    int SetUInt(const CVString& key, unsigned value) override { return Put(key, std::to_string(value)); }
    int SetString(const CVString& key, const CVString& value) override {
        values[Text(key)] = Text(value);
        return 1;
    }
    int SetShort(const CVString& key, short value) override { return Put(key, std::to_string(value)); }
    int SetFloat(const CVString& key, float value) override { return Put(key, std::to_string(value)); }
    int SetDouble(const CVString& key, double value) override { return Put(key, std::to_string(value)); }
    int SetData(const CVString& key, const unsigned char*, int length) override { return Put(key, std::to_string(length)); }
    int GetInt(const CVString&, int&) override { return 0; }
    int GetUInt(const CVString&, unsigned&) override { return 0; }
    int GetString(const CVString&, CVString&) override { return 0; }
    int GetShort(const CVString&, short&) override { return 0; }
    int GetFloat(const CVString&, float&) override { return 0; }
    int GetDouble(const CVString&, double&) override { return 0; }
    int GetData(const CVString&, unsigned char**, int*) override { return 0; }
    int SetDefaults() override { return 1; }
    int Commit() override {
        committed = true;
        return 1;
    }

private:
    static std::u16string Text(const CVString& text) {
        return std::u16string(reinterpret_cast<const char16_t*>(text.GetBuffer()), size_t(text.GetLength()));
    }
    int Put(const CVString& key, const std::string& value) {
        values[Text(key)] = std::u16string(value.begin(), value.end());
        return 1;
    }
};

void oldSettings(std::string_view bytes) {
    const std::string path = folder() + "legacy.dat";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    RecordingSettings settings;
    const int taken = TakeOverLegacySettings(settings, CVString(path.c_str()));
    if (FILE* left = std::fopen(path.c_str(), "rb")) {   // read or not, the file goes
        std::fclose(left);
        std::abort();
    }
    if (taken ? !settings.committed || settings.values[u"firststart"] != u"0" : !settings.values.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    if (started) fuzzing::runPickedReader(data, size, {cityList, trafficEvents, oldSettings});
    return 0;
}
