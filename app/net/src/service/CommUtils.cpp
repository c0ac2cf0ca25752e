// The login session: which token a request carries, the stored user record and the credentials
// of the silent login.
#include "net/service/CommUtils.h"

#include <atomic>
#include <cmath>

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

// Read afresh for every use: the file is small, and what another part of the program (or a
// test) wrote is seen at once.
store::SecretStore secrets() { return store::SecretStore(CommUtils::secretsFile()); }

std::optional<std::string> sessionSecret(const char* service) { return secrets().secret(service, kSessionAccount); }

void keepSecret(std::string_view service, std::string_view account, std::string_view secret) {
    if (const std::error_code error = secrets().setSecret(service, account, secret))
        foundation::log::warning("cannot keep ", service, " in the secret store: ", error.message());
}

void dropSecret(std::string_view service, std::string_view account) {
    if (const std::error_code error = secrets().removeSecret(service, account))
        foundation::log::warning("cannot remove ", service, " from the secret store: ", error.message());
}

void dropPasswordDigestsExcept(const std::optional<std::string>& keptUser) {
    for (const std::string& user : secrets().accounts(kPasswordService))
        if (user != keptUser) dropSecret(kPasswordService, user);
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

void CommUtils::setUsertoken(const std::optional<std::string>& token) {
    const std::string text = token.value_or("");
    foundation::log::debug("logintoken:", foundation::log::Secret(text));
    // A date is kept as its seconds since 1970: the defaults hold plain values.
    userDefaults().set(kTokenTimeKey, foundation::Date::now(clock()).secondsSince1970());
    keepSecret(kTokenService, kSessionAccount, text);
}

std::string CommUtils::getUsertoken() {
    const foundation::Value issued = userDefaults().objectForKey(kTokenTimeKey);
    std::optional<foundation::Date> issuedAt;
    if (issued.isNumber()) issuedAt = foundation::Date(issued.doubleValue());
    std::optional<std::string> token = sessionSecret(kTokenService);
    if (token && dateParse(issuedAt)) {
        dropSecret(kTokenService, kSessionAccount);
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

void CommUtils::setuserInfo(const std::optional<foundation::Value>& info) {
    if (info) {
        const auto text = JSONTextWriter().stringWithObject(*info);
        if (text)
            keepSecret(kUserInfoService, kSessionAccount, *text);
        else
            dropSecret(kUserInfoService, kSessionAccount);   // what cannot be written reads back as nobody
        return;
    }
    dropSecret(kUserInfoService, kSessionAccount);
    dropSecret(kTokenService, kSessionAccount);
    dropPasswordDigestsExcept(std::nullopt);
    userDefaults().remove(kLoginNameKey);
    if (const auto failure = userDefaults().synchronize())
        foundation::log::warning("user defaults not saved at logout: ", failure.message());
}

std::optional<foundation::Value> CommUtils::getUserInfo() {
    const std::optional<std::string> stored = sessionSecret(kUserInfoService);
    if (!stored) return std::nullopt;
    return JSONTextParser().objectWithString(*stored);
}

void CommUtils::setLoginCredentials(const std::string& userName, const std::string& passwordDigest) {
    userDefaults().set(kLoginNameKey, userName);
    dropPasswordDigestsExcept(userName);
    keepSecret(kPasswordService, userName, passwordDigest);
}

std::optional<std::string> CommUtils::loginPasswordDigest(const std::string& userName) {
    return secrets().secret(kPasswordService, userName);
}

void CommUtils::setNewsTypeId(int id) { newsTypeId = id; }
int CommUtils::getNewsTypeId() { return newsTypeId; }
void CommUtils::setMainType(int type) { mainType = type; }
int CommUtils::getMainType() { return mainType; }

}  // namespace net
