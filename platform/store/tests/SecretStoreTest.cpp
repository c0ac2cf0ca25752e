/*
 * Exercises SecretStore from outside. Each test opens a store on a file in a fresh TempFolder,
 * changes it with setSecret and removeSecret, and checks the result on the live object and on a
 * second SecretStore opened on the same path, so what reached the disk is tested too. Faults come
 * from a write function that consults a FaultPlan, from a child process killed mid-write, and from
 * a foundation::ReplacementFile left uncommitted while a store starts.
 */
#include "store/SecretStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <foundation/ReplacementFile.h>

#include "FaultPlan.h"
#include "KilledChild.h"
#include "TempFolder.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Keeps only the permission bits, so the tests can compare with 0600. The return of stat is not
// checked: for a missing file the zeroed info gives 0.
mode_t modeOf(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

// Binary mode writes the bytes as given, so line breaks and control characters in the broken-file
// cases reach the file unchanged.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(SecretStore, SecretsSurviveAReopenInAPrivateFile) {
    TempFolder temp;
    const fs::path file = temp.path() / "secrets";
    // The NUL is appended on its own because a literal would end there. Tab, line break, carriage
    // return, percent and non-ASCII text are the characters the malformed cases below show the
    // format must escape.
    const std::string awkward = std::string("tab\tline\nreturn\rpercent%25 nul") + '\0' + " 中文";
    {
        SecretStore secrets(file);
        EXPECT_FALSE(secrets.secret("login", "zhangsan"));
        // An empty error_code means success. The second set on the same service and account
        // replaces the value (checked after reopening).
        ASSERT_FALSE(secrets.setSecret("login", "zhangsan", "e14fcd72fc01736928c70c08a0328de5"));
        ASSERT_FALSE(secrets.setSecret("login", "zhangsan", "replaced"));
        ASSERT_FALSE(secrets.setSecret("http 127.0.0.1:8080 realm", "lisi", awkward));
        // "aaa" is added after "lisi", yet the reopened store lists it first: accounts are
        // expected in name order.
        ASSERT_FALSE(secrets.setSecret("http 127.0.0.1:8080 realm", "aaa", "first by name"));
        ASSERT_FALSE(secrets.setSecret("token", "", "t0k3n"));
        ASSERT_FALSE(secrets.removeSecret("token", ""));
        // The byte 0xFF is not UTF-8 text, so the store rejects it with invalid_argument. The
        // reopened store then has nothing for that account.
        EXPECT_EQ(secrets.setSecret("login", "lisi", "\xFF not text"), std::errc::invalid_argument);
    }
    EXPECT_EQ(modeOf(file), 0600u);
    SecretStore reopened(file);
    EXPECT_EQ(reopened.secret("login", "zhangsan"), "replaced");
    EXPECT_EQ(reopened.secret("http 127.0.0.1:8080 realm", "lisi"), awkward);
    EXPECT_FALSE(reopened.secret("token", ""));
    EXPECT_FALSE(reopened.secret("login", "lisi"));   // accounts are per service
    EXPECT_EQ(reopened.accounts("http 127.0.0.1:8080 realm"), (std::vector<std::string>{"aaa", "lisi"}));
    // A service name is matched whole, not by prefix.
    EXPECT_TRUE(reopened.accounts("http").empty());
}

TEST(SecretStore, FileOthersCouldReadIsMadePrivate) {
    TempFolder temp;
    const fs::path file = temp.path() / "secrets";
    writeText(file, "login\tzhangsan\tdigest\n");
    ::chmod(file.c_str(), 0644);
    SecretStore secrets(file);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(secrets.secret("login", "zhangsan"), "digest");
}

TEST(SecretStore, UndecodableFileIsMovedAsideAndStartsEmpty) {
    // A line must end with a break and hold exactly three tab-separated fields. A percent escape
    // needs two hex digits that decode to text. Spaces and raw control characters must appear
    // escaped.
    const char* broken[] = {
        "login\tzhangsan\tdigest",            // no line break at the end
        "login\tzhangsan\n",                  // two fields
        "login\tzhangsan\tdigest\textra\n",   // four fields
        "login\tzhangsan\tbad%G1escape\n",
        "login\tzhangsan\tcut%4\n",
        "login\tzhangsan\tnot-text%FF\n",
        "login\tzhang san\tdigest\n",       // a space that escaping takes out
        "login\tzhang\rsan\tdigest\n",        // a raw control character
    };
    for (const char* text : broken) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        TempFolder temp;
        const fs::path file = temp.path() / "secrets";
        writeText(file, text);
        // Opening moves a file it cannot decode to "secrets.corrupt" byte for byte and starts
        // empty. A later write creates a new file that a fresh store reads back.
        SecretStore secrets(file);
        EXPECT_TRUE(secrets.accounts("login").empty());
        EXPECT_FALSE(fs::exists(file));
        std::ifstream aside(temp.path() / "secrets.corrupt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), text);
        EXPECT_FALSE(secrets.setSecret("login", "zhangsan", "new"));
        EXPECT_EQ(SecretStore(file).secret("login", "zhangsan"), "new");
    }
}

// The same changes with the Nth file write failing, once or from then on: after each change the
// file, reopened, holds exactly what the successful changes made, and a failure is reported.
TEST(SecretStore, FailedWriteKeepsTheOldSecrets) {
    using Change = std::function<std::error_code(SecretStore&)>;
    const Change changes[] = {
        [](SecretStore& s) { return s.setSecret("login", "a", "1"); },
        [](SecretStore& s) { return s.setSecret("login", "b", "2"); },
        [](SecretStore& s) { return s.setSecret("login", "a", "3"); },
        [](SecretStore& s) { return s.removeSecret("login", "b"); },
        [](SecretStore& s) { return s.removeSecret("login", "missing"); },
    };
    for (const bool keepFailing : {false, true}) {
        // failAt grows until a run never reaches that write number. With keepFailing false only
        // write failAt fails; with true every write from it on fails.
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE(testing::Message() << "write " << failAt << (keepFailing ? " and on" : " once"));
            TempFolder temp;
            const fs::path file = temp.path() / "secrets";
            FaultPlan plan{.failWriteNumber = failAt, .keepFailing = keepFailing};
            int failures = 0;
            // Counting injected failures lets the test check that a change reports an error
            // exactly when one of its writes failed.
            SecretStore secrets(file, [&](const fs::path& path, std::string_view bytes) -> std::error_code {
                if (plan.failNow()) {
                    ++failures;
                    return std::make_error_code(std::errc::no_space_on_device);
                }
                return foundation::Files::writeFileAtomically(path, bytes);
            });
            // An unfaulted store given only the changes that succeeded. Matching it in memory and
            // after reopening shows a failed change leaves both at the old values.
            SecretStore expected(temp.path() / "expected");
            for (const Change& change : changes) {
                const int failuresBefore = failures;
                const bool failed = static_cast<bool>(change(secrets));
                EXPECT_EQ(failed, failures > failuresBefore);
                if (!failed) (void)change(expected);
                for (const char* account : {"a", "b"}) {
                    SCOPED_TRACE(account);
                    EXPECT_EQ(secrets.secret("login", account), expected.secret("login", account));
                    EXPECT_EQ(SecretStore(file).secret("login", account), expected.secret("login", account));
                }
            }
            if (!plan.fired) break;
        }
    }
}

// A child rewrites the secret over and over and is killed mid-write: the file then holds the
// last value it reported or the one after, never a torn or empty file.
TEST(SecretStore, KilledMidWriteKeepsOneWholeFile) {
    TempFolder temp;
    const fs::path file = temp.path() / "secrets";
    // The static store is opened once and reused for every step the child runs. The 20000-byte
    // values make each write long enough for the kill to land inside one.
    const int last = runUntilKilled(40, [&](int step) {
        static SecretStore secrets(file);
        const std::string value = std::to_string(step) + std::string(20000, 's');
        return !secrets.setSecret("login", "token", value) && !secrets.setSecret("login", "digest", value);
    });
    ASSERT_GE(last, 40);

    SecretStore reopened(file);
    // Reopening leaves no temporary file from the interrupted write beside "secrets".
    EXPECT_EQ(foundation::Files::list(temp.path()), std::vector<std::string>{"secrets"});   // no torn temporary file
    const std::string token = reopened.secret("login", "token").value_or("");
    const int n = std::atoi(token.c_str());
    // The token holds the last reported step, or the next one when the kill came after its token
    // was written but before the step was reported.
    EXPECT_TRUE(n == last || n == last + 1) << n << " after " << last;
    const std::string digest = reopened.secret("login", "digest").value_or("");
    // The digest matches the token, or it lags by one step when the token of step last + 1 was
    // written but its digest was not.
    EXPECT_TRUE(digest == token || (std::atoi(digest.c_str()) == n - 1 && n == last + 1));
}

// A second program on the same home writing the secrets as this one starts: its copy is not
// taken from under it.
TEST(SecretStore, StartingLeavesTheCopyOfAWriteUnderWay) {
    TempFolder temp;
    const fs::path file = temp.path() / "secrets";
    foundation::ReplacementFile other(file);
    ASSERT_FALSE(other.write("theirs"));
    // Starting must not remove or take over the pending replacement, so the later commit still
    // succeeds with "theirs".
    const SecretStore starting(file);
    ASSERT_FALSE(other.commit());
    EXPECT_EQ(foundation::Files::readFile(file), "theirs");
}

// The request thread reads credentials while the main thread stores them.
TEST(SecretStore, ReadersAndWritersOnTwoThreads) {
    TempFolder temp;
    SecretStore secrets(temp.path() / "secrets");
    std::thread writer([&] {
        for (int i = 0; i < 10; ++i) EXPECT_FALSE(secrets.setSecret("http", "user" + std::to_string(i), "p"));
    });
    size_t seen = 0;
    // The main thread polls until all ten accounts show. The count never shrinks, and each listed
    // account already reads back its password.
    while (seen < 10) {
        const auto accounts = secrets.accounts("http");
        EXPECT_GE(accounts.size(), seen);
        seen = accounts.size();
        for (const auto& account : accounts) EXPECT_EQ(secrets.secret("http", account), "p");
    }
    writer.join();
    // A reopened store shows all ten writes reached the file.
    EXPECT_EQ(SecretStore(temp.path() / "secrets").accounts("http").size(), 10u);
}

}  // namespace
}  // namespace store
