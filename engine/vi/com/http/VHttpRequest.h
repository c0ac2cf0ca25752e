// HTTP/1.1 requests of the engine: a URL, a header map and, for POST, form fields and
// parts, laid out as the exact bytes the HTTP socket reads out in slices.
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

// Request line and headers are cached as code page 0 bytes until a header changes.
// Header names and values holding CR or LF are refused, so a caller's text cannot add
// lines to the request. Used by one thread at a time; the socket worker reads clones.
class CVHttpRequestBase {
public:
    CVHttpRequestBase();
    virtual ~CVHttpRequestBase();
    CVHttpRequestBase(const CVHttpRequestBase&) = delete;
    CVHttpRequestBase& operator=(const CVHttpRequestBase&) = delete;

    // Bytes of the whole request.
    virtual int GetDataLength() = 0;
    // Copies the bytes [offset, offset + size) into buffer: the count, 0 at or past the
    // end, -1 for bad arguments or an unreadable file part.
    virtual int ReadData(char* buffer, int offset, int size) = 0;
    // A copy of the request (null on exhaustion).
    virtual CVHttpRequestBase* Clone() const = 0;

    // Parses the URL and adds "Host" (with ":port" when not 80) and "User-Agent".
    // 0 when the URL is not http:// (https and other schemes are refused: the engine
    // has no TLS and must not send such a request in the clear) or its port is not
    // 1-65535; nothing changes then.
    int SetUrl(const CVString& url);
    // Scheme (upper case), host, path (always beginning with '/') and port of a URL; 0
    // when the port is not a number in 1-65535. A URL without "scheme:" is http.
    static int ParseUrl(const CVString& url, CVString& scheme, CVString& host, CVString& path, int& port);

    // Sets (replaces) a header; 0 (nothing changes) for an empty name or CR/LF in either.
    int AddHeader(const CVString& name, const CVString& value);
    bool GetHeader(const CVString& name, CVString& value) const;
    void SetRangeInQuery(int on) { rangeInQuery_ = on; }
    int GetRangeInQuery() const { return rangeInQuery_; }

    const CVString& GetHost() const { return host_; }
    int GetPort() const { return port_; }
    const CVString& GetPath() const { return path_; }

    // Builds the request line and header block (the "Range" query parameter first when
    // asked for) and caches it as code page 0 bytes.
    void BuildRequestText();

protected:
    void CopyBaseTo(CVHttpRequestBase& other) const;
    // The cached request bytes, built when empty.
    const char* RequestBytes(int* length);
    void DropRequestText();

    CVString host_;
    int port_ = 80;
    CVString path_;
    CVString method_;
    CVMapStringToString headers_;
    CVString requestText_;
    int rangeInQuery_ = 0;

private:
    char* requestBytes_ = nullptr;  // counted array
    int requestBytesLength_ = 0;
};

class CVHttpGet : public CVHttpRequestBase {
public:
    CVHttpGet();
    int GetDataLength() override;
    int ReadData(char* buffer, int offset, int size) override;
    CVHttpRequestBase* Clone() const override;
};

}  // namespace _tavin_vi
