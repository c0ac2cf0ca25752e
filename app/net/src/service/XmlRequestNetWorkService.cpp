// Fetching content documents.
#include "net/service/XmlRequestNetWorkService.h"

#include <foundation/Log.h>
#include <foundation/Utf.h>

namespace net {

void XmlRequestNetWorkService::requestXmlContent(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                 std::string_view url) {
    cancelRequest();
    startAsynchronousRequest(XmlRequest::buildXmlRequest(url), std::move(delegate), std::move(finish));
}

std::optional<foundation::Value> XmlRequestNetWorkService::replyOf(HTTPRequest& request) {
    foundation::log::debug("xml finish");
    // An error page is not the document asked for: anything but a 2xx answer fails the call.
    const int status = request.responseStatusCode();
    if (status < 200 || status > 299) {
        foundation::log::warning("content document answered HTTP ", status);
        return std::nullopt;
    }
    const std::optional<Bytes> body = request.responseData();
    const std::string_view text = body ? textOf(*body) : std::string_view();
    // Text that is not UTF-8 reaches the caller as a null value.
    std::optional<foundation::Value> reply(std::in_place);
    if (foundation::utf::isValidUtf8(text)) *reply = foundation::Value(text);
    return reply;
}

}  // namespace net
