/*
 * Builds GET and form-encoded POST requests and runs them one by one, synchronously, inside
 * operations on a queue shared by every fetch. Success or failure callbacks are called from within
 * those queued operations. newXmlTreeWithURL chains a GET to XmlTree::decodeData, passing the
 * parsed tree on success and the tree plus its error otherwise.
 */
#include "net/xml/XmlTreeHTTP.h"

#include <foundation/OperationQueue.h>
#include <foundation/PercentEscapes.h>

namespace net {
namespace {

// Shared by every fetch; wide enough that a slow server does not hold up the rest.
foundation::OperationQueue& backgroundQueue() {
    // The queue is created once and never deleted, so it lives through static destruction at
    // process end.
    static foundation::OperationQueue* queue = new foundation::OperationQueue(4);
    return *queue;
}

}  // namespace

std::shared_ptr<HTTPRequest> xmltreeGetRequestWithURL(const foundation::Url& url) {
    auto request = HTTPRequest::requestWithURL(url);
    request->setRequestMethod("GET");
    return request;
}

std::shared_ptr<HTTPRequest> xmltreePostRequestWithURL(const foundation::Url& url,
                                                       const std::map<std::string, std::string>& parameters) {
    // Escaped, unlike a plain join: a value holding "&" or "=" must not add fields.
    std::string body;
    // std::map iterates by name, so fields are sorted: {"b":"1&2","a":"x"} becomes "a=x&b=1%262".
    // An empty map sends an empty body.
    for (const auto& [name, value] : parameters) {
        if (!body.empty()) body += '&';
        body += foundation::addPercentEscapes(name, foundation::EscapeSetKind::FormComponent);
        body += '=';
        body += foundation::addPercentEscapes(value, foundation::EscapeSetKind::FormComponent);
    }
    auto request = HTTPRequest::requestWithURL(url);
    request->setRequestMethod("POST");
    request->addRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    request->setPostBody(Bytes(body.begin(), body.end()));
    return request;
}

void xmltreeAsyncRequest(std::shared_ptr<HTTPRequest> request, XmlTreeHTTPSuccess success,
                         XmlTreeHTTPFailure failure) {
    backgroundQueue().addOperation([request = std::move(request), success = std::move(success),
                                    failure = std::move(failure)] {
        request->startSynchronous();
        // A missing body becomes empty bytes, so both callbacks always receive a byte buffer.
        const Bytes data = request->responseData().value_or(Bytes{});
        // The error alone picks the path: a request that failed after receiving part of a body
        // passes that body to failure.
        if (const auto& error = request->error())
            failure(data, *error);
        else
            success(data, *request);
    });
}

// A transport failure gives failure an empty, never-decoded XmlTree. A decode failure gives it the
// tree that was tried, so callers must check the error before using the tree.
void newXmlTreeWithURL(const foundation::Url& url, XmlTreeDocumentSuccess success, XmlTreeDocumentFailure failure) {
    xmltreeAsyncRequest(
        xmltreeGetRequestWithURL(url),
        [success, failure](const Bytes& data, const HTTPRequest&) {
            auto document = std::make_unique<XmlTree>();
            Error error;
            // decodeData returns 0 only when a root element was found; an empty body gives
            // kDataNil.
            if (document->decodeData(data, &error) == 0)
                success(std::move(document));
            else
                failure(std::move(document), error);
        },
        [failure](const Bytes&, const Error& error) { failure(std::make_unique<XmlTree>(), error); });
}

}  // namespace net
