// The offline city records (DVUserdat.cfg in vmpRoot): one record per city the user keeps
// for offline use. They are rebuilt from the city files themselves when the file is
// missing or unreadable, answer which city files cover a view, and name the cities and
// versions the update check asks about.
#pragma once

#include <cstdint>

#include "framework/data/offline/BVDCUserdatRecord.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// A member of the configuration store. Every operation takes the records' recursive lock;
// a caller that edits records through the pointers FindById and FindByName hand out holds
// GetLock() around the whole edit (the pointers are good until the list changes).
// Changes are not saved by themselves: callers Save after an edit.
class CBVDCUserdat {
public:
    static constexpr int kNationalCityId = 1;  // the national file, served below level 11

    CBVDCUserdat();
    CBVDCUserdat(const CBVDCUserdat&) = delete;
    CBVDCUserdat& operator=(const CBVDCUserdat&) = delete;

    // Reads root + "DVUserdat.cfg" and saves it again: 1, or 0 when either folder is empty,
    // the file cannot be read whole or the save fails. A missing, empty or unreadable file is
    // rebuilt from the city files (Rebuild's result). A finished city whose file is gone is
    // dropped; records that fail to parse are dropped alone.
    int Load(const _tavin_vi::CVString& root, const _tavin_vi::CVString& cfgRoot);
    // Deletes DVUserdat.cfg and makes one finished record per city file of root whose header
    // reads, whose digest matches and whose city the directory in cfgRoot knows. 1 when that
    // list was saved; 0 for an empty folder, no city files, an unreadable directory or a
    // failed save.
    int Rebuild(const _tavin_vi::CVString& cfgRoot);
    // Writes every record (the file is replaced in one step): 1, or 0 for an empty root or a
    // failed write.
    int Save() const;
    // The records emptied; the folder stays.
    void Clear();

    // Appends the stems of the records of format 1000 whose bounds overlap rect: from level 11
    // every city but the national one, below it the first national record only. Nothing when
    // flag is not 1. 1 when out is not empty; 0 for a null or empty rect. Download states are
    // not looked at: a city without its file simply fails to open.
    int QueryCityFiles(int level, const _tavin_vi::CVRect* rect, int flag, _tavin_vi::CVArray<_tavin_vi::CVString>& out) const;
    // Cities downloading or waiting become paused, saved when any changed: 1 when any did.
    int PauseAll();
    // The local ids and versions, comma-separated, for the version query: 1 when there are
    // records.
    int GetIdVersionLists(_tavin_vi::CVString& ids, _tavin_vi::CVString& versions) const;
    // The server's new versions and sizes (entries with a version of at least 1) taken over by
    // the records of format 1000 with those ids; an offered version other than the held one
    // marks an update pending. 1 when at least one record matched and the records were saved,
    // 0 when none matched, -1 when saving failed.
    int ApplyUpdateInfo(const _tavin_vi::CVArray<CBVDCUserdatElement>& elements);

    // Pointers into the list (hold GetLock() while using them); null when absent.
    CBVDCUserdatRecord* FindById(int id);
    CBVDCUserdatRecord* FindByName(const _tavin_vi::CVString& p);
    int GetCount() const;
    CBVDCUserdatRecord* GetAt(int index);
    // A copy of the record with the id: 1, or 0 when there is none.
    int GetRecord(int id, CBVDCUserdatRecord& out) const;
    // Copies of every record, in list order; 1.
    int GetRecords(_tavin_vi::CVArray<CBVDCUserdatRecord>& out) const;

    // Appends a record, or puts it first.
    void Add(const CBVDCUserdatRecord& record);
    void AddFirst(const CBVDCUserdatRecord& record);
    // Removes the record with the id (and its files when deleteFiles is set): Save's
    // result; 0 for an empty root or no such record.
    int Remove(int id, int deleteFiles);
    // Removes every record and their files: Save's result, 0 for an empty root.
    int RemoveAll();
    // Bytes held: a finished city counts its size, another its size times its percent (a
    // size not yet known counts 0), in 64 bits.
    uint64_t GetDownloadedSize() const;

    _tavin_vi::CVMutex& GetLock() const { return lock_; }
    const _tavin_vi::CVString& GetRoot() const { return root_; }
    _tavin_vi::CVString FilePath() const;  // root + "DVUserdat.cfg"

private:
    int IndexOf(int id) const;

    mutable _tavin_vi::CVMutex lock_;
    _tavin_vi::CVString root_;
    _tavin_vi::CVArray<CBVDCUserdatRecord> records_;
};

}  // namespace _tavin_framework
