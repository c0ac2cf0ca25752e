// The login session (token, user record and the credentials of the silent login) and the small
// helpers every screen uses: relative time texts, week-day names, a time stamp, the navigation
// height and the device's IP addresses.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include <foundation/Date.h>
#include <foundation/Value.h>

namespace foundation {
class Clock;
class UserDefaults;
}

namespace net {

// Class operations only. Called from the main thread; the user defaults are thread-safe.
// An unreadable stored value reads as absent. A change of the session that the secret store
// cannot take (a full disk) holds for this run all the same: it is kept in memory, read before
// the store, and stored with the next change of the session; the setters return the store's
// error (logged without the secret), so that the screen the user acted on can say the session
// will not outlast the run. A caller with no one to tell (the silent login) may let it go.
//
// Where the session lives: the token, the user record (the login reply, which holds the token)
// and the password digest of the silent login are kept in the secret store (store::SecretStore,
// a 0600 file), never in the user defaults; the defaults keep only the token's issue time
// ("tokentime") and the user name ("loginusername").
class CommUtils {
public:
    // "interface/ipv4" or "interface/ipv6" to the address text.
    using AddressMap = std::map<std::string, std::string>;

    // A login token counts as fresh for this long after it was stored.
    static constexpr double kTokenLifetimeSeconds = 300.0;

    // Where dates are read and the session is kept; the defaults are the real clock and
    // UserDefaults::standard(). Tests give a virtual clock and their own store.
    static void setClock(const foundation::Clock& clock);
    // The secrets go with the defaults: the home folder's secret store with the standard
    // defaults, else the file "secrets" beside the given defaults file.
    static void setUserDefaults(foundation::UserDefaults& defaults);
    // The system version text navHeight() reads; "7.0" unless the shell sets another.
    static void setSystemVersion(std::string version);
    // The clock and store in use (the services read "treeMenu%i" and the time from them too).
    static const foundation::Clock& clock();
    static foundation::UserDefaults& userDefaults();
    // The secret store file in use (see setUserDefaults).
    static std::filesystem::path secretsFile();

    // ---- session ----------------------------------------------------------------------
    // Stores the token (none as the empty text) and now as its issue time.
    static std::error_code setUsertoken(const std::optional<std::string>& token);
    // The stored token while it is fresh, else the default token of ContentServerSettings;
    // a stale or undated token is removed on the way.
    static std::string getUsertoken();
    // True when the date is missing, not a number, or kTokenLifetimeSeconds or more ago.
    static bool dateParse(std::optional<foundation::Date> date);
    // Stores the user record as JSON text; none logs out (record, token, user name and the
    // password digest are removed): its error is that of removing the secrets, without which
    // the next start logs in silently again.
    static std::error_code setuserInfo(const std::optional<foundation::Value>& info);
    // The stored record; none when absent or not a JSON object or array.
    static std::optional<foundation::Value> getUserInfo();
    // After a successful login: the user name ("loginusername") and the MD5 password digest the
    // silent login sends; a digest kept for another name is dropped once this one is stored.
    static std::error_code setLoginCredentials(const std::string& userName, const std::string& passwordDigest);
    // The digest kept for `userName`, if any.
    static std::optional<std::string> loginPasswordDigest(const std::string& userName);

    // ---- utilities --------------------------------------------------------------------
    // "刚刚", "N分钟前", "今天HH:mm" for today, "MM-dd HH:mm" before today.
    static std::string timeStrFrom(foundation::Date date);
    // Seconds since 1970, no decimals.
    static std::string genTimeStamp();
    // 64 from system version 7.0, else 44.
    static float navHeight();
    // "星期日" .. "星期六".
    static std::string weekNameFromDate(foundation::Date date);
    // Addresses of the interfaces that are up and not loopback; none when there are none.
    static std::optional<AddressMap> getIPAddresses();
    // The first of en0 and pdp_ip0 in the preferred family order, else "0.0.0.0".
    static std::string getIPAddress(bool preferIPv4);
    static std::string preferredAddress(const AddressMap& addresses, bool preferIPv4);

    // Class-wide numbers kept for screens; both start at 0.
    static void setNewsTypeId(int id);
    static int getNewsTypeId();
    static void setMainType(int type);
    static int getMainType();
};

}  // namespace net
