// The login session: which token a request carries and the stored user record.
#include "net/service/CommUtils.h"

#include <atomic>
#include <cmath>

#include <foundation/Clock.h>
#include <foundation/Log.h>
#include <foundation/UserDefaults.h>

#include "net/json/JSONTextParser.h"
#include "net/json/JSONTextWriter.h"
#include "net/service/ContentServerSettings.h"

namespace net {
namespace {

constexpr char kTokenKey[] = "appUserLoginToken";
constexpr char kTokenTimeKey[] = "tokentime";
constexpr char kUserInfoKey[] = "userLoginInfo";
constexpr char kLoginNameKey[] = "loginusername";
constexpr char kLoginPasswordKey[] = "loginuserPwd";

std::atomic<const foundation::Clock*> installedClock{nullptr};
std::atomic<foundation::UserDefaults*> installedDefaults{nullptr};
std::atomic<int> newsTypeId{0};
std::atomic<int> mainType{0};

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

void CommUtils::setUsertoken(const std::optional<std::string>& token) {
    const std::string text = token.value_or("");
    foundation::log::debug("logintoken:", foundation::log::Secret(text));
    // A date is kept as its seconds since 1970: the defaults hold plain values.
    userDefaults().set(kTokenTimeKey, foundation::Date::now(clock()).secondsSince1970());
    userDefaults().set(kTokenKey, text);
}

std::string CommUtils::getUsertoken() {
    const foundation::Value issued = userDefaults().objectForKey(kTokenTimeKey);
    std::optional<foundation::Date> issuedAt;
    if (issued.isNumber()) issuedAt = foundation::Date(issued.doubleValue());
    if (dateParse(issuedAt)) userDefaults().remove(kTokenKey);

    const foundation::Value token = userDefaults().objectForKey(kTokenKey);
    if (token.isString()) return token.string();   // an empty token is still a token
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
            userDefaults().set(kUserInfoKey, *text);
        else
            userDefaults().remove(kUserInfoKey);   // what cannot be written reads back as nobody
        return;
    }
    userDefaults().remove(kUserInfoKey);
    userDefaults().remove(kTokenKey);
    userDefaults().remove(kLoginNameKey);
    userDefaults().remove(kLoginPasswordKey);
    if (const auto failure = userDefaults().synchronize())
        foundation::log::warning("user defaults not saved at logout: ", failure.message());
}

std::optional<foundation::Value> CommUtils::getUserInfo() {
    foundation::Value stored = userDefaults().objectForKey(kUserInfoKey);
    if (stored.isDictionary()) return stored;   // an older store kept the record itself
    if (!stored.isString()) return std::nullopt;
    return JSONTextParser().objectWithString(stored.string());
}

void CommUtils::setNewsTypeId(int id) { newsTypeId = id; }
int CommUtils::getNewsTypeId() { return newsTypeId; }
void CommUtils::setMainType(int type) { mainType = type; }
int CommUtils::getMainType() { return mainType; }

}  // namespace net
