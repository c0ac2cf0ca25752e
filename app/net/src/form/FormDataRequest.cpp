// Form values and parts, and the URL-encoded and multipart bodies made of them.
#include "net/form/FormDataRequest.h"

#include <algorithm>

#include <crypto/Uuid.h>
#include <foundation/PercentEscapes.h>

#include "net/request/HTTPRequestErrors.h"
#include "net/request/RequestHelpers.h"

namespace net {
namespace {

// Text put into a part header: escape what could end the header line and, between quotes (a
// key or a file name), what could end the quote.
std::string headerText(std::string_view text, bool quoted) {
    // Example: with quoted set, a"b followed by CR becomes a%22b%0D; unquoted text such as a
    // content type keeps its quote marks.
    std::string out;
    for (const char c : text) {
        if (c == '"' && quoted)
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace

std::shared_ptr<FormDataRequest> FormDataRequest::requestWithURL(std::optional<foundation::Url> url) {
    return std::make_shared<FormDataRequest>(std::move(url));
}

// Every form request starts as a POST; a caller may still change the method after construction.
FormDataRequest::FormDataRequest(std::optional<foundation::Url> url) : HTTPRequest(std::move(url)) {
    setRequestMethod("POST");
}

// Settings go through copySettingsTo, then the values, the parts (including their bytes) and the
// chosen format are copied separately.
std::shared_ptr<HTTPRequest> FormDataRequest::copy() const {
    auto c = std::make_shared<FormDataRequest>(url());
    copySettingsTo(*c);
    c->postData_ = postData_;
    c->fileData_ = fileData_;
    c->postFormat_ = postFormat_;
    return c;
}

// Appends even when the key is already present, so a key may repeat; the value is stored as its
// description text at the time of the call.
void FormDataRequest::addPostValue(const foundation::Value& value, const std::string& key) {
    if (!postData_) postData_.emplace();
    postData_->push_back({key, value.description()});
}

// Drops every entry with this key, then appends one, so the value moves to the end of the list.
void FormDataRequest::setPostValue(const foundation::Value& value, const std::string& key) {
    if (postData_)
        std::erase_if(*postData_, [&](const PostValue& entry) { return entry.key == key; });
    addPostValue(value, key);
}

void FormDataRequest::addFile(const std::filesystem::path& path, const std::string& key) {
    addFile(path, std::nullopt, std::nullopt, key);
}

void FormDataRequest::addFile(const std::filesystem::path& path, std::optional<std::string> fileName,
                              std::optional<std::string> contentType, const std::string& key) {
    std::error_code ec;
    // The path must name a regular file at this call; the error code keeps the check from
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        failWithError(requestError(HTTPRequestErrorKind::InternalErrorWhileBuildingRequest,
                                   "No file exists at " + path.string()));
    // Defaults: the file name is the path's last component, and the type comes from the path or
    // else falls back to application/octet-stream. The file is stored by path and read only when
    // the body is built.
    if (!fileName) fileName = path.filename().string();
    if (!contentType) contentType = mimeTypeForFileAtPath(path.string()).value_or("application/octet-stream");
    if (!fileData_) fileData_.emplace();
    fileData_->push_back({key, *fileName, *contentType, path});
}

void FormDataRequest::setFile(const std::filesystem::path& path, const std::string& key) {
    setFile(path, std::nullopt, std::nullopt, key);
}

// Path parts and byte parts share fileData_, so this replaces parts of either kind with this key.
void FormDataRequest::setFile(const std::filesystem::path& path, std::optional<std::string> fileName,
                              std::optional<std::string> contentType, const std::string& key) {
    removeFileParts(key);
    addFile(path, std::move(fileName), std::move(contentType), key);
}

// Byte parts added without a name go out as "file".
void FormDataRequest::addData(Bytes data, const std::string& key) {
    addData(std::move(data), "file", std::nullopt, key);
}

void FormDataRequest::addData(Bytes data, std::string fileName, std::optional<std::string> contentType,
                              const std::string& key) {
    if (!fileData_) fileData_.emplace();
    fileData_->push_back(
        {key, std::move(fileName), contentType.value_or("application/octet-stream"), std::move(data)});
}

void FormDataRequest::setData(Bytes data, const std::string& key) {
    setData(std::move(data), "file", std::nullopt, key);
}

void FormDataRequest::setData(Bytes data, std::string fileName, std::optional<std::string> contentType,
                              const std::string& key) {
    removeFileParts(key);
    addData(std::move(data), std::move(fileName), std::move(contentType), key);
}

void FormDataRequest::removeFileParts(const std::string& key) {
    if (fileData_) std::erase_if(*fileData_, [&](const FilePart& part) { return part.key == key; });
}

std::string FormDataRequest::encodeURL(std::string_view text) {
    return foundation::addPercentEscapes(text, foundation::EscapeSetKind::FormComponent);
}

// The body is built once. Only when neither list was ever made does the plain request body apply;
// an emplaced but emptied list still takes the form path. Any file part turns on streaming from
// disk before the body is built.
void FormDataRequest::buildPostBody() {
    if (haveBuiltPostBody()) return;
    if (!postData_ && !fileData_) {
        HTTPRequest::buildPostBody();
        return;
    }
    if (fileData_ && !fileData_->empty()) setShouldStreamPostDataFromDisk(true);
    if (postFormat_ == URLEncoded)
        buildURLEncodedPostBody();
    else
        buildMultipartFormDataPostBody();
    HTTPRequest::buildPostBody();
}

void FormDataRequest::buildURLEncodedPostBody() {
    // The format is switched permanently, so later copies and rebuilds of this request also use
    // multipart.
    if (fileData_ && !fileData_->empty()) {
        postFormat_ = MultipartFormData;   // parts cannot travel URL-encoded
        buildMultipartFormDataPostBody();
        return;
    }
    addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    // With no values, the header is still set and the body stays empty.
    if (!postData_) return;
    for (size_t i = 0; i < postData_->size(); ++i) {
        const PostValue& entry = (*postData_)[i];
        // "&" goes only between pairs: (a,1),(b,2) gives a=1&b=2.
        appendPostString(encodeURL(entry.key) + "=" + encodeURL(entry.value) +
                         (i + 1 < postData_->size() ? "&" : ""));
    }
}

void FormDataRequest::buildMultipartFormDataPostBody() {
    // A fresh boundary is made for each build; if no UUID is available, the suffix falls back to
    // "0".
    const std::string boundary = "0xKhTmLbOuNdArY-" + crypto::uuidString().value_or("0");
    addRequestHeader("Content-Type", "multipart/form-data; charset=utf-8; boundary=" + boundary);
    const std::string separator = "\r\n--" + boundary + "\r\n";
    const size_t valueCount = postData_ ? postData_->size() : 0;
    const size_t partCount = fileData_ ? fileData_->size() : 0;

    // Layout for one value v and one file f: "--B\r\n", v's header, v, "\r\n--B\r\n", f's headers,
    // f, then "\r\n--B--\r\n". A separator goes only between parts.
    appendPostString("--" + boundary + "\r\n");
    for (size_t i = 0; i < valueCount; ++i) {
        const PostValue& entry = (*postData_)[i];
        appendPostString("Content-Disposition: form-data; name=\"" + headerText(entry.key, true) + "\"\r\n\r\n");
        appendPostString(entry.value);
        if (i + 1 < valueCount || partCount > 0) appendPostString(separator);
    }
    for (size_t i = 0; i < partCount; ++i) {
        const FilePart& part = (*fileData_)[i];
        appendPostString("Content-Disposition: form-data; name=\"" + headerText(part.key, true) +
                         "\"; filename=\"" + headerText(part.fileName, true) + "\"\r\n");
        appendPostString("Content-Type: " + headerText(part.contentType, false) + "\r\n\r\n");
        // Path parts are appended by file, to be read when the body is sent; byte parts are
        // appended directly.
        if (const auto* path = std::get_if<std::filesystem::path>(&part.data))
            appendPostDataFromFile(*path);
        else
            appendPostData(std::get<Bytes>(part.data));
        if (i + 1 < partCount) appendPostString(separator);
    }
    appendPostString("\r\n--" + boundary + "--\r\n");
}

void FormDataRequest::appendPostString(std::string_view text) { appendPostData(bytesOf(text)); }

}  // namespace net
