// Fetching an XML document over HTTP: the requests for it, a send on a
// background queue, and decoding on arrival. Every block runs on a background
// thread, never on the main thread.
#pragma once

#include <foundation/Url.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "net/Error.h"
#include "net/codec/Bytes.h"
#include "net/request/HTTPRequest.h"
#include "net/xml/XmlTree.h"

namespace net {

// A GET request for the URL.
std::shared_ptr<HTTPRequest> xmltreeGetRequestWithURL(const foundation::Url& url);
// A POST request whose body is the parameters as "name=value" joined with "&",
// each side percent-escaped as a form component, sent as
// application/x-www-form-urlencoded.
std::shared_ptr<HTTPRequest> xmltreePostRequestWithURL(const foundation::Url& url,
                                                       const std::map<std::string, std::string>& parameters);

// The request's answer: its body and the request itself (status, headers).
using XmlTreeHTTPSuccess = std::function<void(const Bytes& data, const HTTPRequest& response)>;
// The body received so far (possibly empty) and the failure.
using XmlTreeHTTPFailure = std::function<void(const Bytes& data, const Error& error)>;

// Sends the request synchronously on a background queue, then calls success
// when no error came back (any HTTP status), else failure.
void xmltreeAsyncRequest(std::shared_ptr<HTTPRequest> request, XmlTreeHTTPSuccess success,
                         XmlTreeHTTPFailure failure);

// Fetches the URL and decodes the answer: success with the document, or failure
// with the (empty) document and the transport or decoding error.
using XmlTreeDocumentSuccess = std::function<void(std::unique_ptr<XmlTree> document)>;
using XmlTreeDocumentFailure = std::function<void(std::unique_ptr<XmlTree> document, const Error& error)>;
void newXmlTreeWithURL(const foundation::Url& url, XmlTreeDocumentSuccess success, XmlTreeDocumentFailure failure);

}  // namespace net
