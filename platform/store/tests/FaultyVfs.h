// A SQLite file layer over the default one that fails the Nth write, sync, truncate or delete,
// once or from then on, for the stores' fault loops.
#pragma once

#include <sqlite3.h>

#include <cstring>

#include "FaultPlan.h"

// Registers the layer under kName for as long as it lives; one at a time, on one thread.
class FaultyVfs {
public:
    static constexpr const char* kName = "faulty";

    explicit FaultyVfs(FaultPlan& plan) {
        plan_() = &plan;
        // sqlite3_vfs_find(nullptr) returns the default layer; its struct is copied whole, then
        // open and delete are replaced.
        base_() = sqlite3_vfs_find(nullptr);
        vfs_ = *base_();
        // Declaring version 1 means SQLite uses only the version 1 entry points of this struct.
        vfs_.iVersion = 1;
        // Each open file gets room for the File header plus the default layer's own file, laid out
        // as File describes.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_()->szOsFile;
        vfs_.zName = kName;
        vfs_.pNext = nullptr;
        vfs_.xOpen = &open;
        vfs_.xDelete = &remove;
        // The 0 keeps this layer from becoming the default, so only connections that name kName go
        // through it.
        sqlite3_vfs_register(&vfs_, 0);
    }
    ~FaultyVfs() {
        sqlite3_vfs_unregister(&vfs_);
        plan_() = nullptr;
    }
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

private:
    // Our header, followed in the same allocation by the default layer's file.
    struct File {
        sqlite3_file header;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return self(f)->real(); }
    // With no plan set, nothing fails.
    static bool failNow() { return plan_() && plan_()->failNow(); }

    // Function-local statics give the plain callbacks, which receive no pointer to this object,
    // access to the plan and the base layer.
    static FaultPlan*& plan_() {
        static FaultPlan* plan = nullptr;
        return plan;
    }
    static sqlite3_vfs*& base_() {
        static sqlite3_vfs* base = nullptr;
        return base;
    }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        // Zeroing keeps pMethods null if the base open fails, and SQLite skips xClose for a file
        // whose pMethods is null.
        std::memset(file, 0, sizeof(File));
        const int rc = base_()->xOpen(base_(), name, real(file), flags, outFlags);
        // Only a successful open gets these methods, and each of them forwards to the base file
        // stored behind the header.
        if (rc == SQLITE_OK) file->pMethods = &methods();
        return rc;
    }
    static int remove(sqlite3_vfs*, const char* name, int syncDir) {
        // Each delete counts as one step of the plan, like a write, truncate or sync.
        if (failNow()) return SQLITE_IOERR_DELETE;
        return base_()->xDelete(base_(), name, syncDir);
    }

    static const sqlite3_io_methods& methods() {
        static const sqlite3_io_methods m = {
            1,
            [](sqlite3_file* f) {
                const int rc = real(f)->pMethods->xClose(real(f));
                f->pMethods = nullptr;
                return rc;
            },
            [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
            },
            [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
                // Writes, truncates and syncs each count as one step of the plan; reads, locks and
                // size queries never fail.
                if (failNow()) return SQLITE_IOERR_WRITE;
                return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
            },
            [](sqlite3_file* f, sqlite3_int64 size) {
                if (failNow()) return SQLITE_IOERR_TRUNCATE;
                return real(f)->pMethods->xTruncate(real(f), size);
            },
            [](sqlite3_file* f, int flags) {
                if (failNow()) return SQLITE_IOERR_FSYNC;
                return real(f)->pMethods->xSync(real(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* reserved) { return real(f)->pMethods->xCheckReservedLock(real(f), reserved); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            nullptr, nullptr, nullptr, nullptr,   // no shared memory: version 1 has no WAL
            nullptr, nullptr,                     // nor memory mapping
        };
        return m;
    }

    sqlite3_vfs vfs_;
};
