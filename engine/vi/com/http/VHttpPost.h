// HTTP POST request: url-encoded form fields, or a multipart body of fields, data parts
// and file parts streamed from disk.
#pragma once

#include <cstdint>

#include "vi/com/http/VHttpRequest.h"

namespace _tavin_vi {

// The multipart boundary.
extern const char kVHttpBoundary[];

class CVHttpPost : public CVHttpRequestBase {
public:
    CVHttpPost();
    ~CVHttpPost() override;

    // Sets a form field; without parts it also sets the url-encoded "Content-Type".
    // Names and values are percent-encoded in a url-encoded body. 0 for an empty name or
    // a name holding CR, LF or '"' (it would break the multipart layout).
    int AddPostParam(const CVString& name, const CVString& value);
    // A file part read from disk when the body is streamed; 0 when the file cannot be
    // opened or the name is refused (as above).
    int AddPostFile(const CVString& name, const CVString& filePath, const CVString& contentType);
    // A part holding a copy of the bytes; 0 for null data, a length below 1 or a refused name.
    int AddPostData(const CVString& name, const void* data, uint32_t length);

    int GetDataLength() override;
    int ReadData(char* buffer, int offset, int size) override;
    CVHttpRequestBase* Clone() const override;

private:
    struct Part {
        uint32_t length = 0;
        char* data = nullptr;  // counted array; null for a file part
        CVString filePath;
        CVString contentType;
        CVString header;
        char* headerBytes = nullptr;  // code page 0 copy of header, counted array
        int headerLength = 0;
    };

    static bool IsPlainName(const CVString& name);
    void SetMultipartType();
    Part* TakePart(const CVString& name);
    static void FreePart(Part* part);
    void LayOutBody();
    // Copies from one segment [start, start + length) of the stream; the bytes copied.
    static int CopySegment(const char* bytes, int length, int start, int offset, char* buffer, int size);
    int CopyFilePart(const Part& part, int start, int offset, char* buffer, int size);

    int bodyLength_ = -1;
    CVMapStringToString fields_;
    CVString bodyText_;
    char* bodyBytes_ = nullptr;  // code page 0 copy of bodyText_, counted array
    int bodyBytesLength_ = 0;
    CVMapStringToPtr parts_;  // name -> Part*
    char* closingBytes_ = nullptr;
    int closingLength_ = 0;
};

}  // namespace _tavin_vi
