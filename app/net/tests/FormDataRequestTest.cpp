/*
 * Tests how FormDataRequest builds a form body without sending it. BuiltForm runs the same
 * buildPostBody step a started request runs, then reads the result from the body file when one was
 * written, or else from the in-memory body. The cases cover URL-encoded escaping, how setPostValue
 * replaces a key, the exact multipart layout, file parts read from disk, escaping of quotes and
 * line breaks in part headers, an empty form, and copies. Each case makes its own form, so no
 * state is shared between cases.
 */
#include "net/form/FormDataRequest.h"

#include <gtest/gtest.h>

#include <foundation/MainLoop.h>


#include "TempDir.h"

namespace {

using foundation::Value;

// Builds the body as a started request would, without sending it.
class BuiltForm : public net::FormDataRequest {
public:
    // Port 9 is only a placeholder, because these forms are built and never sent.
    BuiltForm() : FormDataRequest(foundation::Url::parse("http://127.0.0.1:9/form")) {}
    std::string build() {
        buildPostBody();
        // buildPostBody may write the body to a file instead of memory, so build returns the
        // file's bytes when a path is set and otherwise the in-memory body, or "" when there is
        // neither.
        if (!postBodyFilePath().empty()) {
            const net::Bytes bytes = readFile(postBodyFilePath());
            return std::string(bytes.begin(), bytes.end());
        }
        return postBody() ? std::string(postBody()->begin(), postBody()->end()) : std::string();
    }
    // Returns "" when buildPostBody set no Content-Type, as it does for an empty form.
    std::string contentType() const {
        const auto found = requestHeaders().find("Content-Type");
        return found == requestHeaders().end() ? "" : found->second;
    }
};

std::string boundaryOf(const std::string& contentType) {
    const size_t at = contentType.find("boundary=");
    // 9 is the length of "boundary=", so "multipart/form-data; charset=utf-8; boundary=XY" gives
    // "XY", and a type without it gives "".
    return at == std::string::npos ? "" : contentType.substr(at + 9);
}

TEST(FormDataRequest, UrlEncodedBodyEscapesEveryReservedCharacter) {
    struct Case {
        std::vector<std::pair<std::string, Value>> values;
        std::string want;
    };
    const Case cases[] = {
        {{{"a", 1}, {"b", "x y"}}, "a=1&b=x%20y"},
        {{{"q", "a&b=c+d#e"}}, "q=a%26b%3Dc%2Bd%23e"},
        {{{"名", "中"}}, "%E5%90%8D=%E4%B8%AD"},
        {{{"n", 12.5}, {"empty", ""}}, "n=12.5&empty="},
    };
    // A number value comes out as its text (1 becomes "1", 12.5 becomes "12.5"), and a multi-byte
    // key or value is escaped one UTF-8 byte at a time as %XX.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        auto form = std::make_shared<BuiltForm>();
        // addPostValue takes the value first and the key second.
        for (const auto& [key, value] : c.values) form->addPostValue(value, key);
        EXPECT_EQ(form->build(), c.want);
        EXPECT_EQ(form->contentType(), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(form->requestMethod(), "POST");
    }
}

TEST(FormDataRequest, SetValueReplacesEveryEntryOfItsKeyAtTheEnd) {
    auto form = std::make_shared<BuiltForm>();
    form->addPostValue("1", "k");
    form->addPostValue("x", "other");
    form->addPostValue("2", "k");
    form->addPostValue("3", "k");
    // All three "k" entries are dropped and one new entry goes at the end, so the two entries left
    // are other=x and then k=4.
    form->setPostValue("4", "k");
    ASSERT_TRUE(form->postData());
    ASSERT_EQ(form->postData()->size(), 2u);
    EXPECT_EQ(form->postData()->back().key, "k");
    EXPECT_EQ(form->postData()->back().value, "4");
    EXPECT_EQ(form->build(), "other=x&k=4");
}

TEST(FormDataRequest, MultipartSeparatesValuesAndPartsExactly) {
    auto twoValues = std::make_shared<BuiltForm>();
    twoValues->setPostFormat(net::FormDataRequest::MultipartFormData);
    twoValues->addPostValue("1", "a");
    twoValues->addPostValue("2", "b");
    const std::string body = twoValues->build();
    const std::string b = boundaryOf(twoValues->contentType());
    ASSERT_TRUE(b.starts_with("0xKhTmLbOuNdArY-")) << twoValues->contentType();
    EXPECT_TRUE(twoValues->contentType().starts_with("multipart/form-data; charset=utf-8; boundary="));
    // Each value opens with "--" plus the boundary and CRLF and ends with CRLF, and the body
    // closes with "--" plus the boundary and "--" plus CRLF.
    EXPECT_EQ(body, "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b +
                        "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--" + b + "--\r\n");

    // One part switches a URL-encoded form to multipart; data parts default their name and type.
    auto valueAndPart = std::make_shared<BuiltForm>();
    valueAndPart->addPostValue("1", "a");
    // With no file name or type given, the part uses filename "file" and type
    // application/octet-stream.
    valueAndPart->addData(net::Bytes{'x', 'y'}, "up");
    const std::string mixed = valueAndPart->build();
    const std::string m = boundaryOf(valueAndPart->contentType());
    EXPECT_EQ(valueAndPart->postFormat(), net::FormDataRequest::MultipartFormData);
    EXPECT_EQ(mixed, "--" + m + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + m +
                         "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"file\"\r\n"
                         "Content-Type: application/octet-stream\r\n\r\nxy\r\n--" + m + "--\r\n");
}

TEST(FormDataRequest, FilePartsComeFromDiskAndMissingFilesFailAtOnce) {
    foundation::MainLoop main;   // a failure is reported on the main thread
    TempDir dir;
    writeFile(dir / "notes.txt", net::bytesOf("file body"));
    auto form = std::make_shared<BuiltForm>();
    // The filename comes from the path's last component, and the type comes from the .txt
    // extension.
    form->addFile(dir / "notes.txt", "doc");
    const std::string body = form->build();
    EXPECT_NE(body.find("name=\"doc\"; filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\nfile body"),
              std::string::npos) << body;
    EXPECT_FALSE(form->error());

    // Both a path that does not exist and a directory path with an empty name fail when addFile is
    // called, not later when the body is built.
    for (const auto& missing : {dir / "absent.txt", dir / ""}) {
        SCOPED_TRACE(missing.string());
        auto broken = std::make_shared<BuiltForm>();
        broken->addFile(missing, "doc");
        ASSERT_TRUE(broken->error());
        EXPECT_EQ(broken->error()->code, 6);
        EXPECT_EQ(broken->error()->description, "No file exists at " + missing.string());
        // The error is set, but the failed part still stays in the list.
        EXPECT_EQ(broken->fileData()->size(), 1u) << "the part is kept";
    }
}

TEST(FormDataRequest, KeysAndFileNamesCannotForgePartHeaders) {
    auto form = std::make_shared<BuiltForm>();
    // addData takes the bytes, the file name, an optional content type and the key. A quote
    // becomes %22 and CR LF becomes %0D%0A, so no new header line can start.
    form->addData(net::Bytes{'1'}, "evil\"\r\nX-Injected: 1", std::nullopt, "k\"ey");
    form->addData(net::Bytes{'2'}, "plain", "text/plain; charset=\"utf-8\"\r\nX-Injected: 2", "typed");
    const std::string body = form->build();
    EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos) << body;
    EXPECT_NE(body.find("name=\"k%22ey\"; filename=\"evil%22%0D%0AX-Injected: 1\""), std::string::npos) << body;
    // In the content type, quotes are left as they are and only CR and LF are escaped.
    EXPECT_NE(body.find("Content-Type: text/plain; charset=\"utf-8\"%0D%0AX-Injected: 2\r\n"), std::string::npos) << body;
}

TEST(FormDataRequest, WithoutValuesOrPartsTheBodyStaysEmpty) {
    auto form = std::make_shared<BuiltForm>();
    EXPECT_EQ(form->build(), "");
    EXPECT_EQ(form->contentType(), "");
    // With nothing added, no body, no Content-Type and a length of 0 are produced.
    EXPECT_EQ(form->postLength(), 0u);
}

TEST(FormDataRequest, CopyCarriesItsOwnListsFormatAndMethod) {
    auto form = net::FormDataRequest::requestWithURL(foundation::Url::parse("http://127.0.0.1:9/form"));
    form->addPostValue("1", "a");
    form->addData(net::Bytes{1, 2}, "f");
    form->setPostFormat(net::FormDataRequest::MultipartFormData);
    form->setRequestMethod("PUT");
    form->setTimeOutSeconds(42);

    // copy returns the base request type, so the cast checks that the copy is still a
    // FormDataRequest.
    auto copy = std::dynamic_pointer_cast<net::FormDataRequest>(form->copy());
    ASSERT_TRUE(copy);
    // Adding to the original after copying must leave the copy's list at one entry.
    form->addPostValue("2", "b");  // the copy's list is its own
    ASSERT_TRUE(copy->postData());
    EXPECT_EQ(copy->postData()->size(), 1u);
    ASSERT_TRUE(copy->fileData());
    EXPECT_EQ(copy->fileData()->size(), 1u);
    EXPECT_EQ(copy->postFormat(), net::FormDataRequest::MultipartFormData);
    EXPECT_EQ(copy->requestMethod(), "PUT");
    EXPECT_EQ(copy->timeOutSeconds(), 42);
}

}  // namespace
