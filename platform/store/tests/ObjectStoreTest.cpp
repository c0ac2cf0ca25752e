/*
 * Tests the SQLite-backed object store through ObjectContext. Values of every kind must come back
 * with the same kind after reopening, and unsaved changes must show in the context until rollback.
 * Damaged files must be moved aside and replaced. Saves cut short by injected I/O failures, or by
 * killing the process, must leave either the whole old state or the whole new one. Helpers open
 * stores and record failures on error, read files as raw bytes, and run SQLite's integrity check
 * directly on a file.
 */
#include "store/ObjectStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "FaultyVfs.h"
#include "KilledChild.h"
#include "TempFolder.h"
#include "store/ObjectContext.h"

namespace store {
namespace {

using foundation::Decimal;
using foundation::Value;
namespace fs = std::filesystem;

// Records a test failure instead of aborting, so callers get nullptr and must check for it where a
// null store matters.
std::shared_ptr<ObjectStore> openStore(const fs::path& file, const ObjectStoreOptions& options = {}) {
    auto opened = ObjectStore::open(file, options);
    if (!opened) {
        ADD_FAILURE() << opened.error().message;
        return nullptr;
    }
    return std::move(opened.value());
}

// An error is reported and read as an empty list, so the size checks that follow fail instead of
// crashing.
std::vector<StoredObject> objectsOf(const ObjectContext& context, std::string_view entity) {
    auto found = context.objects(entity);
    EXPECT_TRUE(found) << (found ? "" : found.error().message);
    return found ? found.value() : std::vector<StoredObject>{};
}

// Opens the file read-only with the plain sqlite3 API, apart from the store, so the check sees
// only what is on disk. It returns "ok" for a sound file, the first reported problem otherwise, or
// the error message when the check cannot run.
std::string integrityOf(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    std::string verdict = sqlite3_step(check) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                                                            : sqlite3_errmsg(db);
    sqlite3_finalize(check);
    sqlite3_close(db);
    return verdict;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream flushes and closes at the end of the statement.
void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

TEST(ObjectStore, SavedObjectsComeBackWithTheirKinds) {
    TempFolder temp;
    // One attribute of each value kind. The decimal has more digits than an int64 or a double
    // holds exactly, so it compares equal only if it was stored as a decimal.
    const Attributes everyKind{{"none", nullptr},    {"flag", true},
                               {"count", int64_t{-7}}, {"price", *Decimal::parse("12345678901234567890.5")},
                               {"ratio", 0.25},       {"name", "首页 \"quoted\""}};
    ObjectId first = 0;
    {
        ObjectContext context(openStore(temp.path() / "Miravel.sqlite"));
        EXPECT_FALSE(context.hasChanges());
        first = *context.insert("Lesson", everyKind);
        const ObjectId second = *context.insert("Lesson", {{"name", "second"}});
        const ObjectId gone = *context.insert("Note", {{"name", "gone"}});
        EXPECT_TRUE(context.hasChanges());
        ASSERT_TRUE(context.save());
        EXPECT_FALSE(context.hasChanges());

        EXPECT_TRUE(context.update(second, {{"name", "changed"}}));
        EXPECT_TRUE(context.remove(gone));
        ASSERT_TRUE(context.save());
    }
    ObjectContext reopened(openStore(temp.path() / "Miravel.sqlite"));
    const auto lessons = objectsOf(reopened, "Lesson");
    // The checks below rely on objects being listed in order of id, so the first insert is
    // lessons[0].
    ASSERT_EQ(lessons.size(), 2u);
    EXPECT_EQ(lessons[0].id, first);
    for (const auto& [name, value] : everyKind) {
        SCOPED_TRACE(name);
        const Value* stored = lessons[0].attributes.find(name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->kind(), value.kind());   // a boolean stays a boolean, a decimal a decimal
        EXPECT_EQ(*stored, value);
    }
    EXPECT_EQ(lessons[1].attributes.find("name")->string(), "changed");
    EXPECT_TRUE(objectsOf(reopened, "Note").empty());
    EXPECT_GT(*reopened.insert("Note", {}), lessons[1].id);   // no id handed out twice
}

TEST(ObjectStore, ContextShowsUnsavedChangesUntilRolledBack) {
    TempFolder temp;
    ObjectContext context(openStore(temp.path() / "s.sqlite"));
    const ObjectId kept = *context.insert("Topic", {{"title", "kept"}});
    ASSERT_TRUE(context.save());

    const ObjectId added = *context.insert("Topic", {{"title", "added"}});
    EXPECT_TRUE(context.update(kept, {{"title", "edited"}}));
    // objects() already reflects the unsaved insert and update.
    auto unsaved = objectsOf(context, "Topic");
    ASSERT_EQ(unsaved.size(), 2u);
    EXPECT_EQ(unsaved[0].attributes.find("title")->string(), "edited");
    EXPECT_EQ(unsaved[1].id, added);
    EXPECT_TRUE(context.remove(added));
    EXPECT_EQ(objectsOf(context, "Topic").size(), 1u);

    // Containers are not attributes; nothing changes for them.
    EXPECT_FALSE(context.insert("Topic", {{"list", Value::array({1})}}));
    EXPECT_FALSE(context.update(kept, {{"map", Value::dictionary()}}));
    // 9999 is an id this store never handed out, so both update and remove report failure.
    EXPECT_FALSE(context.update(9999, {}));
    EXPECT_FALSE(context.remove(9999));

    // Rollback drops the unsaved edit and the unsaved insert, leaving only the saved state.
    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    const auto saved = objectsOf(context, "Topic");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].attributes.find("title")->string(), "kept");
}

// A file that is not a sound store of ours is kept aside for a look, and a new store takes its place.
TEST(ObjectStore, DamagedFileIsMovedAsideAndMadeAnew) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    // With 4096-byte pages, byte 4096 is the first byte of page 2; the 8192-byte check makes sure
    // page 2 exists.
    const auto flipPageType = [](const fs::path& file) {
        std::string bytes = bytesOf(file);
        ASSERT_GT(bytes.size(), 8192u);
        bytes[4096] = '\xFF';   // page 2's b-tree page type
        writeBytes(file, bytes);
    };
    const Case cases[] = {
        {"text, not a database", [](const fs::path& file) { writeBytes(file, std::string(3000, 'x')); }},
        {"truncated after the header", [](const fs::path& file) { writeBytes(file, bytesOf(file).substr(0, 100)); }},
        {"a page with a broken type", flipPageType},
        {"a database of another layout",
         [](const fs::path& file) {
             fs::remove(file);
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE objects(name TEXT)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path file = temp.path() / "Miravel.sqlite";
        {
            ObjectContext context(openStore(file));
            // About 8000 bytes of text push the file past the two pages that flipPageType needs.
            for (int i = 0; i < 40; ++i) (void)context.insert("Filler", {{"text", std::string(200, 'f')}});
            ASSERT_TRUE(context.save());
        }
        c.damage(file);
        // Captured so the moved-aside copy can be compared byte for byte.
        const std::string damaged = bytesOf(file);

        auto store = openStore(file);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->movedAsideTo(), temp.path() / "Miravel.sqlite.corrupt");
        EXPECT_EQ(bytesOf(store->movedAsideTo()), damaged);
        ObjectContext context(store);
        EXPECT_TRUE(objectsOf(context, "Filler").empty());
        (void)context.insert("Lesson", {{"name", "after"}});
        EXPECT_TRUE(context.save());
        EXPECT_EQ(integrityOf(file), "ok");
    }
}

TEST(ObjectStore, SoundFileIsNotMovedAndUnopenableOneIsReported) {
    TempFolder temp;
    EXPECT_TRUE(openStore(temp.path() / "a.sqlite")->movedAsideTo().empty());
    // A second open of the file the store made itself is also left in place, so a sound file
    // passes the store's checks.
    EXPECT_TRUE(openStore(temp.path() / "a.sqlite")->movedAsideTo().empty());

    // The parent folder is not created, so the open fails as CannotOpen, and the message names the
    // path.
    auto missingFolder = ObjectStore::open(temp.path() / "no-such-folder" / "a.sqlite");
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().kind, StoreErrorKind::CannotOpen);
    EXPECT_NE(missingFolder.error().message.find("no-such-folder"), std::string::npos);
}

// Every write, sync, truncate and delete of a save is failed in turn, once and for good: the
// file always holds the old state or the new one, and a save reported done really is.
TEST(ObjectStore, FailedSaveLeavesOldOrNewState) {
    for (const bool keepFailing : {false, true}) {
        // failAt counts I/O steps from the moment the store is opened, so low values may fail the
        // open itself, which the if below allows.
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE(testing::Message() << "write " << failAt << (keepFailing ? " and on" : " once"));
            TempFolder temp;
            const fs::path file = temp.path() / "s.sqlite";
            ObjectId changed = 0;
            ObjectId removed = 0;
            {
                ObjectContext seed(openStore(file));
                changed = *seed.insert("Lesson", {{"state", "old"}});
                removed = *seed.insert("Lesson", {{"state", "old"}});
                ASSERT_TRUE(seed.save());
            }

            FaultPlan plan{.failWriteNumber = failAt, .keepFailing = keepFailing};
            bool saved = false;
            {
                // The layer lives only inside this block, so the check below reads the file
                // through the default layer.
                FaultyVfs vfs(plan);
                if (auto opened = ObjectStore::open(file, {.vfs = FaultyVfs::kName})) {
                    ObjectContext context(std::move(opened.value()));
                    (void)context.update(changed, {{"state", "new"}});
                    (void)context.remove(removed);
                    (void)context.insert("Lesson", {{"state", "new"}});
                    saved = static_cast<bool>(context.save());
                    // A failed save keeps its changes pending, and a successful one clears them.
                    EXPECT_EQ(context.hasChanges(), !saved);
                }
            }

            ObjectContext check(openStore(file));
            const auto lessons = objectsOf(check, "Lesson");
            const bool isOld = lessons.size() == 2 && lessons[0].attributes.find("state")->string() == "old" &&
                               lessons[1].attributes.find("state")->string() == "old";
            // New means the changed object is still first and there are exactly two lessons: the
            // removed one is gone and the inserted one is present.
            const bool isNew = lessons.size() == 2 && lessons[0].id == changed &&
                               lessons[0].attributes.find("state")->string() == "new" &&
                               lessons[1].attributes.find("state")->string() == "new";
            EXPECT_TRUE(isOld || isNew);
            if (saved) {
                EXPECT_TRUE(isNew) << "a failed save was reported as done";
            }
            EXPECT_EQ(integrityOf(file), "ok");
            // Once failAt passes the number of steps the save takes, nothing fails and the loop
            // ends; a save of 5 steps runs failAt from 1 to 6.
            if (!plan.fired) break;   // ran clean: every write of the save was failed once
        }
    }
}

// A child saves the same counter into every object, over and over, and is killed mid-save:
// every object then holds the last counter it reported or the one after, all the same.
TEST(ObjectStore, KilledMidSaveKeepsOneWholeSave) {
    TempFolder temp;
    const fs::path file = temp.path() / "s.sqlite";
    std::vector<ObjectId> ids;
    {
        ObjectContext seed(openStore(file));
        for (int i = 0; i < 20; ++i) ids.push_back(*seed.insert("Counter", {{"n", 0}}));
        ASSERT_TRUE(seed.save());
    }

    // Statics keep one store and one context across steps. They are opened on the child's first
    // call, after the fork, because the lambda body runs anew for each step.
    const int last = runUntilKilled(30, [&](int step) {
        static auto store = ObjectStore::open(file);
        if (!store) return false;
        static ObjectContext context(std::move(store.value()));
        // The 500-byte padding makes each save write more pages, widening the span in which the
        // kill can land.
        for (ObjectId id : ids) (void)context.update(id, {{"n", step}, {"padding", std::string(500, 'p')}});
        return static_cast<bool>(context.save());
    });
    // This is below 30 only if the child stopped early because a step failed.
    ASSERT_GE(last, 30);

    EXPECT_EQ(integrityOf(file), "ok");
    ObjectContext check(openStore(file));
    const auto counters = objectsOf(check, "Counter");
    ASSERT_EQ(counters.size(), ids.size());
    const int64_t n = counters.front().attributes.find("n")->integerValue();
    // last + 1 is allowed because the save after the last reported one may have finished before
    // the kill without being reported.
    EXPECT_TRUE(n == last || n == last + 1) << n << " after " << last;
    for (const StoredObject& counter : counters) EXPECT_EQ(counter.attributes.find("n")->integerValue(), n);
}

}  // namespace
}  // namespace store
