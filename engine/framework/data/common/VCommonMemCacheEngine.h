// The client's device and application parameters, kept in memory, and the common parameter
// suffix that ends every request URL of the map data engine.
#pragma once

#include <cstdint>

#include "framework/data/common/BVDBSharedInstance.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class IVCommonMemCacheInterface : public IVInterface {
public:
    virtual int Init(const _tavin_vi::CVBundle& parameters) = 0;
    virtual int SetInt(const _tavin_vi::CVString& key, int value) = 0;
    virtual int SetUInt(const _tavin_vi::CVString& key, unsigned int value) = 0;
    virtual int SetString(const _tavin_vi::CVString& key, const _tavin_vi::CVString& value) = 0;
    virtual int SetShort(const _tavin_vi::CVString& key, short value) = 0;
    virtual int SetFloat(const _tavin_vi::CVString& key, float value) = 0;
    virtual int SetDouble(const _tavin_vi::CVString& key, double value) = 0;
    virtual int GetString(const _tavin_vi::CVString& key, _tavin_vi::CVString& out) = 0;
    virtual int GetInt(const _tavin_vi::CVString& key, int* out) = 0;
    virtual int GetUrlParams(_tavin_vi::CVString& out, int encoded, int brief) = 0;
    virtual int GetUrlParamsBundle(_tavin_vi::CVBundle& out, int encoded, int brief) = 0;
    virtual int GetSignedLogString(_tavin_vi::CVString& out, int withLocation, int64_t packedPoint) = 0;
    virtual ~IVCommonMemCacheInterface() = default;
};

// Component "tavin_base_commonmemcache_0" answering "tavin_base_commonmemcache_interface".
// One instance per process, shared by reference count: each successful QueryInterface (and
// so each registry creation) adds one, and the Release that reaches 0 destroys it, so the
// next creation starts empty. Every operation takes the instance's recursive lock; callers
// may be on any engine thread.
//
// Keys the engine writes (see the engine manager): "sv", "cpu", "glr", "glv", "resid",
// "channel", "mb", "os", "screen_x", "screen_y", "dpi_x", "dpi_y", "pcn", "cuid", "net",
// "appid", "uid" (sent as "duid"), "im". Texts are CVString values, the others numbers.
class CVCommonMemCacheEngine : public IVCommonMemCacheInterface {
public:
    static constexpr const char* kComponentName = "tavin_base_commonmemcache_0";
    static constexpr const char* kInterfaceName = "tavin_base_commonmemcache_interface";

    // The registry's factory: the one instance's QueryInterface for kInterfaceName and a
    // given out pointer, else kVComNoInterface.
    static uint32_t CreateInstance(const _tavin_vi::CVString& interfaceName, IVInterface** out);

    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;

    // Replaces the record by a copy of parameters, then fills "os" (system version), "im"
    // (empty), "screen_x"/"screen_y" (screen pixels, when either is below 1) and
    // "dpi_x"/"dpi_y" (integer screen scale, when either is 0 or below) from the platform.
    int Init(const _tavin_vi::CVBundle& parameters) override;
    // Setters store a number (or text) and mark the suffixes stale; an empty key, and for
    // SetString an empty value, is ignored. 1.
    int SetInt(const _tavin_vi::CVString& key, int value) override;
    int SetUInt(const _tavin_vi::CVString& key, unsigned int value) override;
    int SetString(const _tavin_vi::CVString& key, const _tavin_vi::CVString& value) override;
    int SetShort(const _tavin_vi::CVString& key, short value) override;
    int SetFloat(const _tavin_vi::CVString& key, float value) override;
    int SetDouble(const _tavin_vi::CVString& key, double value) override;
    // Copies the key's text into out (out unchanged when there is none). 1.
    int GetString(const _tavin_vi::CVString& key, _tavin_vi::CVString& out) override;
    // The key's number truncated to int, 0 when absent. 1.
    int GetInt(const _tavin_vi::CVString& key, int* out) override;
    // The common suffix: full (with device model, screen and dpi) or brief, raw or
    // percent-encoded, then "&ctm=" and the time in seconds with a millisecond fraction
    // ("%f", never cached). Engine URLs use encoded 1, brief 0. 1.
    int GetUrlParams(_tavin_vi::CVString& out, int encoded, int brief) override;
    // The same parameters as text entries of out (other keys stay). 1.
    int GetUrlParamsBundle(_tavin_vi::CVBundle& out, int encoded, int brief) override;
    // "mb:..|os:..|sv:..|cuid:.." (and "|loc=(x,y)"), signed with part of its MD5, Base64
    // encoded and scrambled. 1, or 0 (out unchanged) when no digest came.
    int GetSignedLogString(_tavin_vi::CVString& out, int withLocation, int64_t packedPoint) override;

    // Made and destroyed through CreateInstance and Release only.
    CVCommonMemCacheEngine();
    ~CVCommonMemCacheEngine() override = default;

private:
    // Rebuilds the four cached suffixes from the record. Under the lock.
    void Rebuild();
    int Store(const _tavin_vi::CVString& key, double value);

    _tavin_vi::CVBundle record_;
    _tavin_vi::CVString plainFull_;
    _tavin_vi::CVString encodedFull_;
    _tavin_vi::CVString plainBrief_;
    _tavin_vi::CVString encodedBrief_;
    _tavin_vi::CVMutex lock_;
    int stale_ = 0;
    CBVDBSharedInstance<CVCommonMemCacheEngine> shared_;
};

}  // namespace _tavin_framework
