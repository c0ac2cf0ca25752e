// The numbered calls of the content server's one endpoint "mobile.json": path template and
// time-out of each.
#pragma once

#include <optional>
#include <string_view>

namespace net {

// Each service passes one of these constants to sendCall, which fills the template with the token
// and the JSON text and applies the time-out when one is set.
struct ContentCall {
    // The same number is also written into pathTemplate's "call=" value, and that text is what the
    // server receives, so a change to one needs the same change to the other.
    int number;
    // Token first, JSON second; the version check alone has two "&" before "token".
    std::string_view pathTemplate;
    // Set on the request; none leaves the library's default (10 s).
    std::optional<double> timeOutSeconds;
};

namespace calls {

// A call with std::nullopt, like this one, keeps the library's 10-second default, while kLogin
// waits 25 seconds.
inline constexpr ContentCall kVersionCheck{902, "mobile.json?call=902&&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kUpdatePassword{923, "mobile.json?call=923&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kFindPassword{924, "mobile.json?call=924&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kFeedBack{928, "mobile.json?call=928&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kRegister{929, "mobile.json?call=929&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kCommentList{953, "mobile.json?call=953&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kAddComment{954, "mobile.json?call=954&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kModifyComment{955, "mobile.json?call=955&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kDeleteComment{956, "mobile.json?call=956&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kPraiseComment{957, "mobile.json?call=957&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kFirstScroll{975, "mobile.json?call=975&token=%@&json=%@", 25.0};
inline constexpr ContentCall kResourceOctime{978, "mobile.json?call=978&token=%@&json=%@", 25.0};
inline constexpr ContentCall kIndexMenu{979, "mobile.json?call=979&token=%@&json=%@", 25.0};
inline constexpr ContentCall kMenuResources{980, "mobile.json?call=980&token=%@&json=%@", 25.0};
inline constexpr ContentCall kPraise{981, "mobile.json?call=981&token=%@&json=%@", std::nullopt};
// The tridimensional and resume calls wait 15 seconds, and the list, menu, search and login calls
// wait 25.
inline constexpr ContentCall kTridimensionalData{982, "mobile.json?call=982&token=%@&json=%@", 15.0};
inline constexpr ContentCall kInterrelated{983, "mobile.json?call=983&token=%@&json=%@", std::nullopt};
// Same number and template as kInterrelated, so the two requests differ only in the data their
// services pass.
inline constexpr ContentCall kEmailValidate{983, "mobile.json?call=983&token=%@&json=%@", std::nullopt};
inline constexpr ContentCall kSearch{984, "mobile.json?call=984&token=%@&json=%@", 25.0};
inline constexpr ContentCall kTridimensionalResume{989, "mobile.json?call=989&token=%@&json=%@", 15.0};
inline constexpr ContentCall kLogin{990, "mobile.json?call=990&token=%@&json=%@", 25.0};
inline constexpr ContentCall kWordResume{992, "mobile.json?call=992&token=%@&json=%@", 15.0};
inline constexpr ContentCall kInterrelatedPeople{993, "mobile.json?call=993&token=%@&json=%@", std::nullopt};
// Keep this list in the same order as the call numbers.
inline constexpr ContentCall kTreeMenuResources{994, "mobile.json?call=994&token=%@&json=%@", 25.0};

}  // namespace calls
}  // namespace net
