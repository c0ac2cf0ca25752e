// The vector-map loader: whole files downloaded one mission at a time and resumed with byte
// ranges (the update check and the configuration items it names, then the offline city
// files the user chose), the offline city list kept in step with those downloads, finished
// city files taken over after their digest, and the two local lookups the dataset makes in
// the city files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/data/mission/BVDBMission.h"
#include "framework/data/vmap/BVMDFrame.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDCConfig;
class CBVDCUpdateCheck;
class CBVDCUserdatRecord;
class IVHttpClientPoolInterface;

// Reports go out as engine message 65289 with these sub-codes (wparam; lparam below):
//   0 the offline list changed (the city id; 0 after removing all, -1 after bulk changes),
//   4 update information taken over (the reply's date or -1), 6 / 101 / 102 city files
//   imported (count at the end / files found / taken over so far), 8 progress (percent in
//   the low 16 bits, the city id above them), 9 cities added (the last id), 10 network error
//   (the city id), 12 a city's file downloaded (awaiting command 210), 13 the styles and the
//   pack of an update check in place, -1 writing a city file failed.
//
// Threads: commands come from the map control, HTTP events from the client's worker, the
// local lookups from the data thread. Locks, always taken in this order: the import lock
// (command 210), the mission lock (queue, current mission, request number, receive buffer;
// every command and event), the offline records' lock, the frame lock (the reader; the
// lookups only try it, so the data thread never waits behind a file read).
class CBVMDDataVMP : public _tavin_vi::CVHttpEventObserver {
public:
    static constexpr int kDataKindVector = 1;
    static constexpr int kRequestType = 13;

    // Command ids; "param" points to the int32 named, unless said otherwise.
    enum : int {
        kSearchCities = 100,       // param CVString* key (null: all); out CVArray<CBVDCDirectoryRecord>*
        kHotCities = 101,          // out CVArray<CBVDCDirectoryRecord>*
        kTrafficOnly = 102,        // answered by the traffic side: 0 here
        kDirectoryCity = 108,      // param id; out CBVDCDirectoryRecord*: 1 when found
        kOfflineRecords = 200,     // out CVArray<CBVDCUserdatRecord>*
        kOfflineRecord = 201,      // param city id; out CBVDCUserdatRecord*: 1 when found
        kAddCities = 202,          // param directory record id
        kTakeOverUpdates = 203,    // param const CVArray<CBVDCUserdatElement>*
        kStartCity = 204,          // param city id
        kUpdateCity = 205,         // param city id
        kPauseCity = 206,          // param city id
        kRemoveCities = 207,       // param directory record id
        kDownloadedSize = 208,     // out uint64_t* (optional); the size, held to INT32_MAX
        kRemoveAllCities = 209,
        kTakeOverCityFiles = 210,  // param int32[2] {1 import folder / 0 vector-map folder, delete failures}
        kPauseAll = 211,
        kResumeQueue = 212,
        kRestartCities = 213,      // param int32[2] {kind 0-3, id}; the kind alone counts
        kStopAll = 214,            // param int32[2] {reason, id}; the reason alone counts
        kProgressInterval = 215,   // param milliseconds (0: report every change)
        kAccepted = 216,
    };
    // Restart kinds (213): every city neither running, waiting, finished nor with an update
    // pending / every idle city with an update pending (taken over) / cities stopped with
    // reason 1 / cities that met a network error.
    enum : int { kRestartIdle = 0, kRestartUpdates = 1, kRestartStopped = 2, kRestartFailed = 3 };

    CBVMDDataVMP();
    ~CBVMDDataVMP() override;
    CBVMDDataVMP(const CBVMDDataVMP&) = delete;
    CBVMDDataVMP& operator=(const CBVMDDataVMP&) = delete;

    // 0 for an empty vmpRoot or importRoot, or a null configuration or buffer; 0 (reset) when
    // no HTTP client can be had or the reader cannot start. Makes vmpRoot when missing, takes
    // a client from the pool, readies the city file reader, pauses every city left running or
    // waiting, and queues the version check, which runs first. 1.
    int Init(const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& importRoot, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, int capacity);
    // Stops the download in progress, forgets the folders, configuration and queue, resets
    // the reader. The client stays for the next Init.
    void Reset();

    // Levels up to 10 are served by the national file (mode 1), finer ones by city files
    // (mode 0). The open city file of that mode is tried first, then the offline cities
    // covering rect. kind must be 1.
    int HasLocalBlock(int level, const _tavin_vi::CVRect& rect, const CBVDBID& id, int kind);
    // A new entity (VNew) the caller owns, or null.
    CBVDBEntiy* ReadLocalBlock(int level, const _tavin_vi::CVRect& rect, int kind);

    // Sends the first queued mission not of the paused type: 1, or 0 when the client is busy,
    // nothing is queued or nothing could be sent.
    int StartNextMission();
    // The table above; -1 is never answered, unknown ids give 0.
    int Command(int id, void* param, void* out);

    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override;

    // The millisecond tick the progress reports are spaced by (the engine's clock unless a
    // test hands in its own). Set before Init.
    void SetTickSource(std::function<uint32_t()> tick) { tick_ = std::move(tick); }

    // The reader, for tests; take FrameLock around it.
    CBVMDFrame& Frame() { return frame_; }
    _tavin_vi::CVMutex& FrameLock() { return frameLock_; }

private:
    // Lookups.
    template <class Probe>
    bool FirstLocalFile(int level, const _tavin_vi::CVRect& rect, Probe probe);

    // Missions (under the mission lock).
    int SendCurrent();
    _tavin_vi::CVString FolderOf(uint32_t missionType) const;
    // The offline record of the current mission, when it fetches a city file.
    CBVDCUserdatRecord* CurrentCity();
    bool IsCurrent(const CBVDCUserdatRecord& city) const;
    // The request in progress is dropped; its late events are ignored.
    void CancelCurrent();
    void FinishCurrent();

    CBVDCConfig* Config() const { return config_.load(std::memory_order_acquire); }

    // Replies (under the mission lock). Each answers whether the mission has ended (finished,
    // failed or given up).
    bool OnCityData(const void* data, int length, bool last);
    bool OnFileData(const void* data, int length, bool last);
    // The current mission failed: a pack's partial file goes, a city is marked, and the
    // mission is kept as the last one failed. The caller starts the next mission.
    void OnFailure();
    // 1009 comes right after the 1006 that ended a request whose file changed between its
    // ranges: the bytes held are of the old file and go, and a mission not re-sent yet is
    // queued again at the head, to start from byte 0. True when it was queued.
    bool OnResourceChanged(int requestId);
    // The first bytes of a reply continue the partial file, or restart it; false when they
    // would splice foreign bytes in.
    bool JudgeReply();
    // Appends to the receive buffer; false past the client's body limit or without memory.
    bool Gather(const void* data, int length);
    void ReportProgress(CBVDCUserdatRecord& city);
    // The city's download ended in this state (a network error, or a write failure), saved
    // and reported.
    void CityFailed(CBVDCUserdatRecord* city, int32_t state);

    // The offline city list (under the mission lock).
    int AddCities(int directoryId);
    int StartCity(int id);
    int UpdateCity(int id);
    int PauseCity(int id);
    int RemoveCities(int directoryId, bool report);
    int RemoveAllCities();
    int PauseAll();
    int RestartCities(int kind);
    int StopAll(int reason);
    // Queues the city's download at the tail, once.
    void QueueCity(const CBVDCUserdatRecord& city);
    // The city waits for its download: queued, saved, the queue going, the change reported.
    void Wait(CBVDCUserdatRecord& city);
    // The pending update becomes the download to run; its old partial file goes.
    void TakeOverUpdate(CBVDCUserdatRecord& city);
    void ResetReaderIfOpen(const _tavin_vi::CVString& p);
    void SaveCities();

    // Finished city files (command 210).
    int TakeOverCityFiles(int fromImport, int deleteFailures);
    bool InstallCityFile(const _tavin_vi::CVString& path, const CBVMDInfo& header, uint32_t length, int fromImport);
    void MarkCheckFailed(uint32_t cityId);

    int DirectoryCommand(int id, void* param, void* out);
    static void Post(int subCode, int64_t lparam);

    _tavin_vi::CVString vmpRoot_;
    _tavin_vi::CVString importRoot_;
    // Read by the lookups without the mission lock; the store outlives them (the query
    // component resets the datasets before it destroys the store).
    std::atomic<CBVDCConfig*> config_{nullptr};
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    _tavin_vi::CVMutex frameLock_;
    CBVMDFrame frame_;
    CBVDBMissionQueue queue_;
    _tavin_vi::CVMutex missionLock_;
    _tavin_vi::CVMutex importLock_;
    _tavin_vi::CVHttpClient* client_ = nullptr;
    IVHttpClientPoolInterface* pool_ = nullptr;
    int requestNumber_ = 0;
    CBVDBMission current_;
    bool judged_ = false;     // the current reply's first bytes were looked at
    bool resent_ = false;     // the current mission went out again from byte 0
    bool reported_ = false;   // a progress report went out since the request started
    // The mission whose request failed last, for the 1009 that may follow its 1006.
    struct FailedRequest {
        CBVDBMission mission;
        int request = 0;
        bool resent = false;
    } failed_;
    // A mission queued again after its file changed: it goes out marked as re-sent.
    CBVDBMission resend_;
    _tavin_vi::CVBuffer received_;
    int32_t reportInterval_ = 0;
    uint32_t lastReport_ = 0;
    uint32_t lastSave_ = 0;
    std::unique_ptr<CBVDCUpdateCheck> updateCheck_;
    std::function<uint32_t()> tick_;
};

}  // namespace _tavin_framework
