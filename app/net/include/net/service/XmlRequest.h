// The GET of a content document (XML page lists, mind-map indexes) at an absolute address.
#pragma once

#include <memory>
#include <string_view>

#include "net/form/FormDataRequest.h"

namespace net {

class XmlRequest : public FormDataRequest {
public:
    // The address is used as it stands. Never null: text that is no URL gives a request that
    // fails when started.
    static std::shared_ptr<XmlRequest> buildXmlRequest(std::string_view url);

    explicit XmlRequest(std::optional<foundation::Url> url) : FormDataRequest(std::move(url)) {}
};

}  // namespace net
