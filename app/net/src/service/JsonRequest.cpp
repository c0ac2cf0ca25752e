// Composes the query of a content-server call and the request that carries it.
#include "net/service/JsonRequest.h"

#include <foundation/Log.h>
#include <formats/InflateBound.h>

#include <atomic>
#include <foundation/PercentEscapes.h>
#include <foundation/Utf.h>

#include "net/json/JSONTextParser.h"
#include "net/json/JSONTextWriter.h"
#include "net/service/CommUtils.h"
#include "net/service/ContentServerSettings.h"

namespace net {
namespace {

constexpr std::string_view kPlaceholder = "%@";

std::atomic<uint64_t> mostReplyBytesSetting{formats::kMostInflatedBytes};

std::string queryValue(std::string_view text) {
    return foundation::addPercentEscapes(text, foundation::EscapeSetKind::FormComponent);
}

}  // namespace

std::string JsonRequest::composePath(std::string_view pathTemplate, std::string_view token,
                                     const std::optional<std::string>& json) {
    const std::string values[] = {queryValue(token), json ? queryValue(*json) : std::string(kMissingData)};
    std::string path;
    size_t next = 0;
    for (const std::string& value : values) {
        const size_t at = pathTemplate.find(kPlaceholder, next);
        if (at == std::string_view::npos) break;
        path.append(pathTemplate.substr(next, at - next)).append(value);
        next = at + kPlaceholder.size();
    }
    path.append(pathTemplate.substr(next));
    return path;
}

std::shared_ptr<JsonRequest> JsonRequest::initWithPath(std::string_view pathTemplate, const foundation::Value& data) {
    const std::string path = composePath(pathTemplate, CommUtils::getUsertoken(), JSONTextWriter().stringWithObject(data));
    foundation::log::debug("str:", foundation::log::redactedUrl(path));
    const std::string url = ContentServerSettings::baseUrl() + path;
    foundation::log::debug("newUrl:", foundation::log::redactedUrl(url));
    auto request = std::make_shared<JsonRequest>(foundation::Url::parse(url));   // a form request: POST
    request->setMaxResponseBytesInMemory(mostReplyBytes());
    return request;
}

JsonRequest::JsonRequest(std::optional<foundation::Url> url) : FormDataRequest(std::move(url)) {
    // A gzip reply is inflated as it comes, so the bound holds for what it inflates to: one that
    // inflates past it fails as a plain reply past it does (too large), not later as a body that
    // cannot be read; and the reply is not held twice, compressed and inflated.
    setShouldWaitToInflateCompressedResponses(false);
}

uint64_t JsonRequest::mostReplyBytes() { return mostReplyBytesSetting.load(); }
void JsonRequest::setMostReplyBytes(uint64_t bytes) { mostReplyBytesSetting = bytes; }

// A reply of ten thousand places is megabytes of JSON: parsed here, the main thread only takes it.
void JsonRequest::responseDidComplete() {
    const std::optional<Bytes> body = responseData();
    const std::string_view text = body ? textOf(*body) : std::string_view();
    if (!foundation::utf::isValidUtf8(text)) {
        foundation::log::warning("content call reply is not UTF-8 (HTTP ", responseStatusCode(), ")");
        return;
    }
    reply_ = JSONTextParser().objectWithString(text);
}

}  // namespace net
