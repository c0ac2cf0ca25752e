// The request of one numbered content-server call: a POST with an empty body whose query
// carries the call number, the token and the request data as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <foundation/Value.h>

#include "net/form/FormDataRequest.h"

namespace net {

class JsonRequest : public FormDataRequest {
public:
    // The text put in for data that is missing or cannot be written as JSON.
    static constexpr char kMissingData[] = "(null)";

    // `pathTemplate` holds two "%@", the token first and the JSON text second
    // ("mobile.json?call=954&token=%@&json=%@"). The token is CommUtils::getUsertoken(); the
    // request goes to ContentServerSettings::baseUrl() followed by the path. Never null: a
    // path that makes no URL gives a request that fails when started.
    static std::shared_ptr<JsonRequest> initWithPath(std::string_view pathTemplate, const foundation::Value& data);

    // The path with both values put in, each percent-escaped as a query value so that "#",
    // "+", "&" and "=" in user texts arrive as written; the missing-data text stays as it is.
    static std::string composePath(std::string_view pathTemplate, std::string_view token,
                                   const std::optional<std::string>& json);

    explicit JsonRequest(std::optional<foundation::Url> url);

    // The most bytes of a reply kept (as inflated, when it comes gzip): a reply is parsed whole,
    // so it is held whole, up to the program's one bound on a body (a footprint reply of 100,000
    // places is 90 MB). Past it the call reports its reply too large. Tests set a smaller bound.
    static uint64_t mostReplyBytes();
    static void setMostReplyBytes(uint64_t bytes);

    // The reply, read as the response came in, on the request thread: the body parsed as JSON when
    // it is UTF-8 JSON text, else none (and none before the response is in). Read it on the main
    // thread once the request has reported; takeReply() hands it over.
    const std::optional<foundation::Value>& reply() const { return reply_; }
    std::optional<foundation::Value> takeReply() { return std::exchange(reply_, std::nullopt); }

protected:
    void responseDidComplete() override;

private:
    std::optional<foundation::Value> reply_;
};

}  // namespace net
