// Whole-file downloads: a mission names the file and its URL; its progress is the partial
// file on disk. The queue is shared between the scheduling thread and download callbacks.
#pragma once

#include <cstdint>

#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// A plain value, copied in and out of the queue. The partial file is
// directory + name + extension + "_seg", the finished one the same with "_svc".
class CBVDBMission {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    CBVDBMission() = default;
    CBVDBMission(const CBVDBMission& other) { *this = other; }
    CBVDBMission& operator=(const CBVDBMission& other);

    void Reset();
    // A type, a file name and a URL.
    bool IsValid() const;
    // The file extension of a mission type (".cfg", ".sty", ".dat", ".rs"), or null when the
    // type has no file.
    static const char* ExtensionOf(uint32_t type);
    _tavin_vi::CVString PartialPath(const _tavin_vi::CVString& directory) const;
    _tavin_vi::CVString FinishedPath(const _tavin_vi::CVString& directory) const;

    // received := the partial file's size; 1, or 0 (received unchanged) when it cannot be
    // opened or the mission has no file.
    int GetPartialSize(const _tavin_vi::CVString& directory);
    // Appends count bytes to the partial file (made when missing); when finished, replaces the
    // finished file by the partial one. 1 on success; 0 for a short write (what was written
    // stays), a failed move (the partial file stays) or a mission without a file. Never
    // changes received.
    int Save(const _tavin_vi::CVString& directory, const void* bytes, uint32_t count, int finished);
    // Deletes the partial file; 1, or 0 for a mission without a file.
    int RemovePartial(const _tavin_vi::CVString& directory);

    // Judges a reply to "Range: bytes=<received>-" before its bytes are saved. A 206 whose
    // range starts at received continues the partial file (1). A 200, or a 206 from byte 0,
    // carries the whole file: the partial file is removed and received set to 0, so the body
    // starts the file afresh (1). Anything else would splice foreign bytes in (0).
    int PrepareForReply(const _tavin_vi::CVString& directory, int statusCode, int64_t rangeStart);

    uint32_t type = kNone;
    _tavin_vi::CVString fileName;
    _tavin_vi::CVString url;
    uint32_t received = 0;

private:
    bool HasFile(const _tavin_vi::CVString& directory) const;
};

// Missions in queue order, head first, under a recursive lock held for each whole
// operation. Missions are copied in and out, so no reference escapes the lock. Adding does
// not remove duplicates.
class CBVDBMissionQueue {
public:
    CBVDBMissionQueue() { mutex_.Create(); }
    CBVDBMissionQueue(const CBVDBMissionQueue&) = delete;
    CBVDBMissionQueue& operator=(const CBVDBMissionQueue&) = delete;

    void Clear();
    int AddHead(const CBVDBMission& mission);
    int AddTail(const CBVDBMission& mission);
    // 1 when missions held at least one mission.
    int AddTail(const _tavin_vi::CVArray<CBVDBMission>& missions);
    // Missions of this type stay queued but GetNext skips them; kNone skips none.
    int SetPausedType(uint32_t type);
    // Copies out and removes the first mission not of the paused type; 0 when there is none.
    int GetNext(CBVDBMission& out);
    int ContainsUrl(const _tavin_vi::CVString& url);
    int GetCount();
    // Removes the first mission with this file name and type.
    int Remove(const _tavin_vi::CVString& fileName, uint32_t type);
    int RemoveType(uint32_t type);

private:
    _tavin_vi::CVMutex mutex_;
    uint32_t pausedType_ = CBVDBMission::kNone;
    _tavin_vi::CVArray<CBVDBMission> missions_;
};

}  // namespace _tavin_framework
