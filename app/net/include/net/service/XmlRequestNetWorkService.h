// Fetches a content document (XML text) at an absolute address and hands the text, unparsed,
// to the caller.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "net/service/RequestingService.h"
#include "net/service/XmlRequest.h"

namespace net {

// The text reaches the finish method as a string value, or a null value when it is not UTF-8.
// An answer outside 2xx (an error page) takes the failure path instead.
class XmlRequestNetWorkService final : public SharedService<XmlRequestNetWorkService, RequestingService> {
public:
    static XmlRequestNetWorkService& sharedXmlRequestNetWorkService() { return sharedInstance(); }

    // A GET of the address as it stands, with the library's default time-out.
    void requestXmlContent(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, std::string_view url);

    std::shared_ptr<XmlRequest> request() const { return std::static_pointer_cast<XmlRequest>(heldRequest()); }

private:
    friend class SharedService<XmlRequestNetWorkService, RequestingService>;
    XmlRequestNetWorkService() = default;

    std::optional<foundation::Value> replyOf(HTTPRequest& request) override;
};

}  // namespace net
