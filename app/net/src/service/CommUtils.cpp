// The login session: which token a request carries, the stored user record and the credentials
// of the silent login.
#include "net/service/CommUtils.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <foundation/AppFolders.h>
#include <foundation/Clock.h>
#include <foundation/Log.h>
#include <foundation/UserDefaults.h>
#include <store/SecretStore.h>

#include "net/json/JSONTextParser.h"
#include "net/json/JSONTextWriter.h"
#include "net/service/ContentServerSettings.h"

namespace net {
namespace {

// In the user defaults.
constexpr char kTokenTimeKey[] = "tokentime";
constexpr char kLoginNameKey[] = "loginusername";
// Services of the secret store; the token and the record belong to the one session (account
// ""), the password digest to its user name.
constexpr char kTokenService[] = "appUserLoginToken";
constexpr char kUserInfoService[] = "userLoginInfo";
constexpr char kPasswordService[] = "loginuserPwd";
constexpr char kSessionAccount[] = "";

std::atomic<const foundation::Clock*> installedClock{nullptr};
std::atomic<foundation::UserDefaults*> installedDefaults{nullptr};
std::atomic<int> newsTypeId{0};
std::atomic<int> mainType{0};

// A secret by service and account; as a change, none removes it.
using SecretKey = std::pair<std::string, std::string>;
using SecretChanges = std::map<SecretKey, std::optional<std::string>>;

// The changes of the session the secret store's file does not hold yet (a full disk): reads see
// them first, so the session this run was given holds whatever the disk did, and every later
// change of the session tries to store them again. They belong to one file; a new one (a new
// home, a test's own store) starts without.
struct UnsavedSecrets {
    std::mutex lock;
    std::filesystem::path file;
    SecretChanges changes;

    // Under lock: the changes for the store in use.
    SecretChanges& of(const std::filesystem::path& storeFile) {
        if (storeFile != file) {
            file = storeFile;
            changes.clear();
        }
        return changes;
    }
};

UnsavedSecrets& unsaved() {
    static UnsavedSecrets secrets;
    return secrets;
}

// The store is read afresh for every use: the file is small, and what another part of the
// program (or a test) wrote is seen at once.
std::optional<std::string> secretOf(std::string_view service, std::string_view account) {
    UnsavedSecrets& held = unsaved();
    std::lock_guard lock(held.lock);
    const std::filesystem::path file = CommUtils::secretsFile();
    const SecretChanges& changes = held.of(file);
    if (const auto change = changes.find(SecretKey(service, account)); change != changes.end()) return change->second;
    return store::SecretStore(file).secret(service, account);
}

std::optional<std::string> sessionSecret(const char* service) { return secretOf(service, kSessionAccount); }

// Makes the changes, with those still unsaved: for this run at once, and in the store as far as
// it takes them (new secrets first; removals only once they are all kept, so no old one goes
// before the new ones are whole). The first error of the store, none when it holds them all.
std::error_code changeSecrets(const SecretChanges& changes) {
    UnsavedSecrets& held = unsaved();
    std::lock_guard lock(held.lock);
    const std::filesystem::path file = CommUtils::secretsFile();
    SecretChanges& pending = held.of(file);
    for (const auto& [key, secret] : changes) pending[key] = secret;
    store::SecretStore secrets(file);
    std::error_code failure;
    for (const bool removals : {false, true}) {
        if (failure) break;   // the old secrets stay while a new one is not kept
        for (auto change = pending.begin(); change != pending.end();) {
            const auto& [key, secret] = *change;
            if (secret.has_value() == removals) {
                ++change;
                continue;
            }
            const auto& [service, account] = key;
            const std::error_code error =
                secret ? secrets.setSecret(service, account, *secret) : secrets.removeSecret(service, account);
            if (error) foundation::log::warning("cannot keep a change of ", service, " in the secret store: ", error.message());
            if (!failure) failure = error;
            // What is not text can never be stored, and is not held either.
            const bool stays = error && error != std::errc::invalid_argument;
            change = stays ? std::next(change) : pending.erase(change);
        }
    }
    return failure;
}

// Removes the password digests of every user but keptUser.
void dropPasswordDigestsExcept(const std::optional<std::string>& keptUser, SecretChanges& changes) {
    std::vector<std::string> users = store::SecretStore(CommUtils::secretsFile()).accounts(kPasswordService);
    {
        UnsavedSecrets& held = unsaved();
        std::lock_guard lock(held.lock);
        for (const auto& [key, secret] : held.of(CommUtils::secretsFile()))
            if (key.first == kPasswordService) users.push_back(key.second);
    }
    for (const std::string& user : users)
        if (user != keptUser) changes[SecretKey(kPasswordService, user)] = std::nullopt;
}

}  // namespace

void CommUtils::setClock(const foundation::Clock& clock) { installedClock = &clock; }

void CommUtils::setUserDefaults(foundation::UserDefaults& defaults) { installedDefaults = &defaults; }

const foundation::Clock& CommUtils::clock() {
    const foundation::Clock* clock = installedClock.load();
    return clock ? *clock : foundation::RealClock::shared();
}

foundation::UserDefaults& CommUtils::userDefaults() {
    foundation::UserDefaults* defaults = installedDefaults.load();
    return defaults ? *defaults : foundation::UserDefaults::standard();
}

std::filesystem::path CommUtils::secretsFile() {
    if (foundation::UserDefaults* defaults = installedDefaults.load()) return defaults->file().parent_path() / "secrets";
    return store::SecretStore::defaultFile(foundation::AppFolders::shared());
}

std::error_code CommUtils::setUsertoken(const std::optional<std::string>& token) {
    const std::string text = token.value_or("");
    foundation::log::debug("logintoken:", foundation::log::Secret(text));
    // A date is kept as its seconds since 1970: the defaults hold plain values.
    userDefaults().set(kTokenTimeKey, foundation::Date::now(clock()).secondsSince1970());
    return changeSecrets({{SecretKey(kTokenService, kSessionAccount), text}});
}

std::string CommUtils::getUsertoken() {
    const foundation::Value issued = userDefaults().objectForKey(kTokenTimeKey);
    std::optional<foundation::Date> issuedAt;
    if (issued.isNumber()) issuedAt = foundation::Date(issued.doubleValue());
    std::optional<std::string> token = sessionSecret(kTokenService);
    if (token && dateParse(issuedAt)) {
        (void)changeSecrets({{SecretKey(kTokenService, kSessionAccount), std::nullopt}});   // gone for this run in any case
        token.reset();
    }
    if (token) return *token;   // an empty token is still a token
    return ContentServerSettings::defaultToken();
}

bool CommUtils::dateParse(std::optional<foundation::Date> date) {
    if (!date) return true;
    const double age = foundation::Date::now(clock()).secondsSince(*date);
    return !(age < kTokenLifetimeSeconds);   // NaN counts as expired
}

std::error_code CommUtils::setuserInfo(const std::optional<foundation::Value>& info) {
    const SecretKey record(kUserInfoService, kSessionAccount);
    if (info) {
        // What cannot be written reads back as nobody.
        return changeSecrets({{record, JSONTextWriter().stringWithObject(*info)}});
    }
    SecretChanges logout{{record, std::nullopt}, {SecretKey(kTokenService, kSessionAccount), std::nullopt}};
    dropPasswordDigestsExcept(std::nullopt, logout);
    const std::error_code failure = changeSecrets(logout);
    userDefaults().remove(kLoginNameKey);
    // Without the digest no silent login follows, whatever the defaults keep.
    if (const auto unsavedDefaults = userDefaults().synchronize())
        foundation::log::warning("user defaults not saved at logout: ", unsavedDefaults.message());
    return failure;
}

std::optional<foundation::Value> CommUtils::getUserInfo() {
    const std::optional<std::string> stored = sessionSecret(kUserInfoService);
    if (!stored) return std::nullopt;
    return JSONTextParser().objectWithString(*stored);
}

std::error_code CommUtils::setLoginCredentials(const std::string& userName, const std::string& passwordDigest) {
    userDefaults().set(kLoginNameKey, userName);
    SecretChanges credentials{{SecretKey(kPasswordService, userName), passwordDigest}};
    dropPasswordDigestsExcept(userName, credentials);
    return changeSecrets(credentials);
}

std::optional<std::string> CommUtils::loginPasswordDigest(const std::string& userName) {
    return secretOf(kPasswordService, userName);
}

void CommUtils::setNewsTypeId(int id) { newsTypeId = id; }
int CommUtils::getNewsTypeId() { return newsTypeId; }
void CommUtils::setMainType(int type) { mainType = type; }
int CommUtils::getMainType() { return mainType; }

}  // namespace net
