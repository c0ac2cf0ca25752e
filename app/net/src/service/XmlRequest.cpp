// The plain GET of a content document.
#include "net/service/XmlRequest.h"

#include <foundation/Log.h>

namespace net {

std::shared_ptr<XmlRequest> XmlRequest::buildXmlRequest(std::string_view url) {
    foundation::log::debug("newUrl:", foundation::log::redactedUrl(url));
    auto request = std::make_shared<XmlRequest>(foundation::Url::parse(url));
    request->setRequestMethod("GET");
    return request;
}

}  // namespace net
