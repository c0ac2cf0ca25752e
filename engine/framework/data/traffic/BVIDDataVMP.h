// Offline traffic downloads: a city's traffic geometry fetched as one file (and always city
// 0, the file of levels 6-9) into vmpRoot + "traffic/", resumed from its partial file,
// checked by MD5, listed in the offline traffic city list, and read back tile by tile.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/data/config/BVDCTraffic.h"
#include "framework/data/mission/BVDBMission.h"
#include "framework/data/traffic/BVIDOfflineFile.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDCConfig;
class IVHttpClientPoolInterface;

// Lock A guards the client, the current mission and the header state; lock B the city list;
// lock C the key map and the readers; where several are held they are taken in the order
// C, A, B. The data thread calls Command and ReadOffline; the socket worker delivers the
// download events and, through the temporary store, KeyChanged. Requests are sent with no
// lock held.
class CBVIDDataVMP : public _tavin_vi::CVHttpEventObserver {
public:
    static constexpr int kRequestType = 109;
    static constexpr uint32_t kMissionType = 25;
    static constexpr int kMaxCities = 6;
    static constexpr int kAttempts = 2;

    CBVIDDataVMP();
    ~CBVIDDataVMP() override;
    CBVIDDataVMP(const CBVIDDataVMP&) = delete;
    CBVIDDataVMP& operator=(const CBVIDDataVMP&) = delete;

    // 0 for an empty root or a null configuration. The folder vmpRoot + "traffic/" (made
    // when missing) holds the files and the city list's file, read back here (see
    // TakeBackCities); takes a client from the pool.
    int Init(const _tavin_vi::CVString& vmpRoot, CBVDCConfig* config);
    // 102 select a city (param: int32 city), 213 resume, 214 pause (param: int32[2] {2, id};
    // other values do nothing), 401 cancel everything and delete every file.
    int Command(int id, void* param, void* out);
    // The record of a tile from the offline file of the city that serves it (a block the
    // caller frees), or *outData null. The key is remembered as served from a file. 0.
    int ReadOffline(const _tavin_vi::CVString& key, uint8_t** outData, int* outLength);
    // A geometry record of the key was stored from a real-time reply: when the key had been
    // served from a file and no download runs, the files are stale: every city's files go,
    // and the selected city downloads again.
    void KeyChanged(const _tavin_vi::CVString& key);

    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override;

    // A copy of the offline traffic city list, taken under its lock (the socket worker changes
    // it as downloads go).
    void CopyCities(_tavin_vi::CVArray<CBVDCTrafficRecord>& out);
    const _tavin_vi::CVString& GetFolder() const { return folder_; }
    int32_t GetSelectedCity() const { return selectedCity_; }

private:
    int Select(int32_t city);
    // Queues the city's download (city 0 at the tail, any other at the head, replacing its
    // queued one) and, with send, starts the next. 0 for a negative or complete city, or the
    // city that is downloading already.
    int StartCity(int32_t city, bool send);
    void StartNext();
    // Whether a mission's request is out and its reply not yet taken, under lock A. The client
    // stops being busy before its observers hear that the reply ended: a mission started in that
    // moment would take the place of the one whose reply is still to be judged.
    bool Downloading();
    // Cancels the current request (no event of it is taken after), under lock A.
    void CancelCurrent();
    // One piece of the reply (finished on 1003): 0, or -1 when it was not saved.
    int OnData(int event, const void* data, int length, int tag);
    // Collects the first 152 bytes of the file; once they are there the city enters the list.
    void TakeHeaderBytes(const uint8_t* data, uint32_t length);
    void TakeHeader();
    bool Verify(int32_t city);
    // The city list of the last run, under lock B: a finished file whose digest still checks
    // serves again, a download under way keeps its record while its partial file is there;
    // any other city goes, with its files.
    void TakeBackCities();
    // A failed attempt: the partial file (or with deleteFile the finished one) goes and the
    // city is asked again from byte 0, twice at most. Once given up, a partial file stays
    // but a finished one that failed its digest does not.
    void OnError(bool deleteFile);
    void CancelAll();
    void ClearHeaderState();
    // Both files of a city; true when neither is left. Under lock B.
    bool DeleteFiles(int32_t city);
    // A city's files and its record in the list. Under lock B.
    void DropCity(int32_t city);
    // Every listed city's files and the list. Under lock B.
    void DeleteAllCities();
    CBVDBMission MissionOf(int32_t city) const;

    _tavin_vi::CVString folder_;
    CBVDCConfig* config_ = nullptr;
    _tavin_vi::CVMutex lockA_;
    _tavin_vi::CVMutex lockB_;
    _tavin_vi::CVMutex lockC_;
    _tavin_vi::CVHttpClient* client_ = nullptr;
    IVHttpClientPoolInterface* pool_ = nullptr;
    CBVDBMissionQueue queue_;
    CBVDBMission current_;
    int32_t currentCity_ = 0;
    std::atomic<int32_t> selectedCity_{-1};
    std::atomic<int> allowed_{0};
    int retries_ = 0;
    bool inFlight_ = false;  // see Downloading
    // Header state of the file being fetched: its first bytes (the partial file's, then the
    // reply's) and whether the city has been listed from them.
    uint8_t headerBytes_[_OfflineFileHeader_::kSize] = {};
    uint32_t headerHave_ = 0;
    bool headerTaken_ = false;
    bool replyJudged_ = false;
    _tavin_vi::CVString replyCheckCode_;
    CTrafficOfflineReaderSet readers_;
    // Set where files go away under lock A; the readers are closed at the next read (C).
    std::atomic<bool> readersStale_{false};
    _tavin_vi::CVMapStringToString servedKeys_{10};
};

}  // namespace _tavin_framework
