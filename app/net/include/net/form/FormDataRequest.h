// The POST form of HTTPRequest: named text values and named file or data parts, sent as a
// URL-encoded or a multipart/form-data body built when the request runs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <foundation/Url.h>
#include <foundation/Value.h>

#include "net/codec/Bytes.h"
#include "net/request/HTTPRequest.h"

namespace net {

// Configured on the caller's thread before it starts, like any request. Keys and file names go
// into part headers as quoted texts; a quote, CR or LF in them (and CR or LF in a content type)
// is escaped so no header can be forged.
class FormDataRequest : public HTTPRequest {
public:
    enum PostFormat { MultipartFormData = 0, URLEncoded = 1 };

    struct PostValue {
        std::string key;
        std::string value;
    };
    struct FilePart {
        std::string key;
        std::string fileName;
        std::string contentType;
        // The bytes themselves, or the path of a file read when the body is built.
        std::variant<Bytes, std::filesystem::path> data;
    };

    static std::shared_ptr<FormDataRequest> requestWithURL(std::optional<foundation::Url> url);
    explicit FormDataRequest(std::optional<foundation::Url> url);

    // A value is stored as its description ("%@"): a number as its decimal text.
    void addPostValue(const foundation::Value& value, const std::string& key);
    void setPostValue(const foundation::Value& value, const std::string& key);
    // A missing file or a directory fails the request at once (code 6); the part is kept.
    void addFile(const std::filesystem::path& path, const std::string& key);
    void addFile(const std::filesystem::path& path, std::optional<std::string> fileName,
                 std::optional<std::string> contentType, const std::string& key);
    void setFile(const std::filesystem::path& path, const std::string& key);
    void setFile(const std::filesystem::path& path, std::optional<std::string> fileName,
                 std::optional<std::string> contentType, const std::string& key);
    // File name "file" and "application/octet-stream" unless given.
    void addData(Bytes data, const std::string& key);
    void addData(Bytes data, std::string fileName, std::optional<std::string> contentType, const std::string& key);
    void setData(Bytes data, const std::string& key);
    void setData(Bytes data, std::string fileName, std::optional<std::string> contentType, const std::string& key);

    const std::optional<std::vector<PostValue>>& postData() const { return postData_; }
    const std::optional<std::vector<FilePart>>& fileData() const { return fileData_; }
    int postFormat() const { return postFormat_; }
    void setPostFormat(int format) { postFormat_ = format; }

    // The request's configuration with its own lists of values and files (the
    // file entries themselves are shared), format and method.
    std::shared_ptr<HTTPRequest> copy() const override;

    // Every character but letters, digits and - . _ escaped, as form keys and values need.
    static std::string encodeURL(std::string_view text);

protected:
    void buildPostBody() override;

private:
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();
    void appendPostString(std::string_view text);
    void removeFileParts(const std::string& key);

    std::optional<std::vector<PostValue>> postData_;
    std::optional<std::vector<FilePart>> fileData_;
    int postFormat_ = URLEncoded;
};

}  // namespace net
