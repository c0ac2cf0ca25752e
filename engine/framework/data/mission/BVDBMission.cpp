/*
 * Tracks whole-file downloads that can be resumed. A mission's bytes are appended to a "_seg"
 * file, which is renamed to "_svc" once finished. GetPartialSize reads the partial file's length
 * into received. PrepareForReply checks a server reply against that count, and Save appends
 * chunks. Save never advances received, so the caller must keep it matching the file. The queue is
 * a plain array of mission copies; every operation runs under its mutex, so each one completes
 * before another thread's starts.
 */
#include "framework/data/mission/BVDBMission.h"

#include "framework/data/common/BVDBScopedLock.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVFile;
using _tavin_vi::CVString;

namespace _tavin_framework {

CBVDBMission& CBVDBMission::operator=(const CBVDBMission& other) {
    if (this == &other) return *this;
    type = other.type;
    fileName = other.fileName;
    url = other.url;
    received = other.received;
    return *this;
}

void CBVDBMission::Reset() {
    type = kNone;
    fileName.Empty();
    url.Empty();
    received = 0;
}

bool CBVDBMission::IsValid() const { return type != kNone && !fileName.IsEmpty() && !url.IsEmpty(); }

// Several types share each extension. Any other type gets null, which HasFile treats as having no
// file.
const char* CBVDBMission::ExtensionOf(uint32_t type) {
    switch (type) {
        case 2: case 3: case 18: return ".cfg";
        case 4: case 5: case 6: case 19: return ".sty";
        case 8: case 25: return ".dat";
        case 14: return ".rs";
        default: return nullptr;
    }
}

// Requiring an extension here keeps the path builders from appending a null extension.
bool CBVDBMission::HasFile(const CVString& directory) const {
    return !directory.IsEmpty() && !fileName.IsEmpty() && ExtensionOf(type);
}

CVString CBVDBMission::PartialPath(const CVString& directory) const {
    // Directory "/d/", name "city" and type 8 give "/d/city.dat_seg".
    return directory + fileName + ExtensionOf(type) + "_seg";
}

CVString CBVDBMission::FinishedPath(const CVString& directory) const {
    return directory + fileName + ExtensionOf(type) + "_svc";
}

int CBVDBMission::GetPartialSize(const CVString& directory) {
    if (!HasFile(directory)) return 0;
    CVFile file;
    // When the partial file cannot be opened, received keeps its old value.
    if (!file.Open(PartialPath(directory), _tavin_vi::kVFileRead)) return 0;
    received = file.GetLength();
    file.Close();
    return 1;
}

int CBVDBMission::Save(const CVString& directory, const void* bytes, uint32_t count, int finished) {
    if (!HasFile(directory)) return 0;
    const CVString partial = PartialPath(directory);
    // With no bytes or a zero count, nothing is written. A finishing call like that only moves the
    // partial file.
    if (bytes && count >= 1) {
        CVFile file;
        // An existing file is opened first and created only when that fails, so earlier chunks are
        // kept.
        if (!file.Open(partial, _tavin_vi::kVFileReadWriteAlt) &&
            !file.Open(partial, _tavin_vi::kVFileReadWriteAlt | _tavin_vi::kVFileCreate))
            return 0;
        // Moves to the end of the file so the chunk is appended after the bytes already there.
        file.Seek(0, 2);
        // The last bytes leave the stream's buffer as it closes: on a full disk that write
        // fails, and the chunk is not saved.
        if (file.Write(bytes, count) != count || !file.Close()) return 0;
    }
    if (!finished) return 1;
    const CVString done = FinishedPath(directory);
    // The old finished file is removed first, so the rename does not meet an existing target.
    if (CVFile::IsFileExist(done)) CVFile::Remove(done);
    return CVFile::Rename(partial, done) ? 1 : 0;
}

int CBVDBMission::RemovePartial(const CVString& directory) {
    if (!HasFile(directory)) return 0;
    CVFile::Remove(PartialPath(directory));
    return 1;
}

int CBVDBMission::PrepareForReply(const CVString& directory, int statusCode, int64_t rangeStart) {
    // With received 5000, a 206 starting at 5000 continues and a 206 starting at 0 restarts. A 206
    // starting at 3000 gives 0.
    if (statusCode == 206 && rangeStart == int64_t(received)) return 1;
    // Any other status, such as 404, returns 0 and leaves the partial file and received alone.
    if (statusCode != 200 && !(statusCode == 206 && rangeStart == 0)) return 0;
    RemovePartial(directory);
    received = 0;
    return 1;
}

void CBVDBMissionQueue::Clear() {
    CBVDBScopedLock hold(&mutex_);
    // Clearing also lifts any pause.
    pausedType_ = CBVDBMission::kNone;
    missions_.RemoveAll();
}

int CBVDBMissionQueue::AddHead(const CBVDBMission& mission) {
    CBVDBScopedLock hold(&mutex_);
    // A head insert makes this mission the next one GetNext returns, unless its type is paused.
    missions_.InsertAt(0, mission);
    return 1;
}

int CBVDBMissionQueue::AddTail(const CBVDBMission& mission) {
    CBVDBScopedLock hold(&mutex_);
    missions_.Add(mission);
    return 1;
}

int CBVDBMissionQueue::AddTail(const _tavin_vi::CVArray<CBVDBMission>& missions) {
    CBVDBScopedLock hold(&mutex_);
    for (int i = 0; i < missions.GetSize(); ++i) missions_.Add(missions[i]);
    return missions.GetSize() > 0 ? 1 : 0;
}

int CBVDBMissionQueue::SetPausedType(uint32_t type) {
    CBVDBScopedLock hold(&mutex_);
    pausedType_ = type;
    return 1;
}

int CBVDBMissionQueue::GetNext(CBVDBMission& out) {
    CBVDBScopedLock hold(&mutex_);
    for (int i = 0; i < missions_.GetSize(); ++i) {
        if (missions_[i].type == pausedType_) continue;
        out = missions_[i];
        // Removing from the middle keeps the order of the rest.
        missions_.RemoveAt(i);
        return 1;
    }
    return 0;
}

int CBVDBMissionQueue::ContainsUrl(const CVString& url) {
    CBVDBScopedLock hold(&mutex_);
    for (int i = 0; i < missions_.GetSize(); ++i)
        if (missions_[i].url == url) return 1;
    return 0;
}

int CBVDBMissionQueue::GetCount() {
    CBVDBScopedLock hold(&mutex_);
    return missions_.GetSize();
}

int CBVDBMissionQueue::Remove(const CVString& fileName, uint32_t type) {
    CBVDBScopedLock hold(&mutex_);
    for (int i = 0; i < missions_.GetSize(); ++i) {
        // Both the type and the file name must match, and only the first match is removed.
        if (missions_[i].type != type || missions_[i].fileName != fileName) continue;
        missions_.RemoveAt(i);
        return 1;
    }
    return 0;
}

int CBVDBMissionQueue::RemoveType(uint32_t type) {
    CBVDBScopedLock hold(&mutex_);
    int removed = 0;
    // Walking backwards keeps RemoveAt from shifting records that have not been visited yet.
    for (int i = missions_.GetSize() - 1; i >= 0; --i) {
        if (missions_[i].type != type) continue;
        missions_.RemoveAt(i);
        removed = 1;
    }
    return removed;
}

}  // namespace _tavin_framework
