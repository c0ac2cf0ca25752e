/*
 * Parses URLs and keeps the request line and headers shared by GET and POST. SetUrl and AddHeader
 * change the state and drop the cached bytes. RequestBytes rebuilds the bytes through
 * BuildRequestText on next use, so a subclass's GetDataLength and ReadData always match the latest
 * headers. A GET stream is just those bytes. CopyBaseTo gives a clone the same state with an empty
 * cache.
 */
#include "vi/com/http/VHttpRequest.h"

#include <cstring>

#include "vi/com/http/VHttpText.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_vi {
namespace {

// These are the bytes allowed in host[:port]. The first other byte, such as '/' or '?', ends the
// host and starts the path.
bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':';
}

const unsigned short* Units(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

}  // namespace

CVHttpRequestBase::CVHttpRequestBase() : headers_(10) {}

CVHttpRequestBase::~CVHttpRequestBase() { VDelete(requestBytes_); }

int CVHttpRequestBase::ParseUrl(const CVString& url, CVString& scheme, CVString& host, CVString& path, int& port) {
    port = 80;
    int length = 0;
    char* text = V_HttpTextBytes(url, &length);
    if (!text) return 0;
    const char* rest = text;
    const char* colon = std::strchr(text, ':');
    scheme = "HTTP";
    if (colon) {
        // The byte copy is cut short in place for a moment to read the scheme, then restored. The
        // same trick cuts the host below.
        char saved = *colon;
        *const_cast<char*>(colon) = 0;
        scheme = text;
        scheme.MakeUpper();
        *const_cast<char*>(colon) = saved;
        rest = colon + 1;
    }
    // The "//" is optional; without it the host starts right after the colon.
    if (rest[0] == '/' && rest[1] == '/') rest += 2;
    const char* hostEnd = rest;
    while (*hostEnd && IsHostChar(*hostEnd)) ++hostEnd;
    const char* portColon = static_cast<const char*>(std::memchr(rest, ':', size_t(hostEnd - rest)));
    int ok = 1;
    if (portColon) {
        long value = 0;
        const char* digit = portColon + 1;
        // The loop stops once value passes 65535, so long digit runs cannot overflow. ":99999"
        // ends with value 99999 and fails, a bare ":" fails because no digit was read, and on
        // failure the port stays 80.
        for (; digit < hostEnd && *digit >= '0' && *digit <= '9' && value <= 65535; ++digit)
            value = value * 10 + (*digit - '0');
        if (digit != hostEnd || digit == portColon + 1 || value < 1 || value > 65535) ok = 0;
        port = ok ? int(value) : 80;
    }
    const char* nameEnd = portColon ? portColon : hostEnd;
    char saved = *nameEnd;
    *const_cast<char*>(nameEnd) = 0;
    host = rest;
    *const_cast<char*>(nameEnd) = saved;
    path = hostEnd;
    if (*hostEnd != '/') path = CVString("/") + path;
    VDelete(text);
    return ok;
}

// The results go into locals, and the fields change only after every check passes. A non-default
// port goes into Host, as in "example.com:8080". Every call overwrites Host and User-Agent.
int CVHttpRequestBase::SetUrl(const CVString& url) {
    CVString scheme, host, path;
    int port = 80;
    // A line break would end our request line early: a redirect could write its own headers.
    if (V_HttpHasLineBreak(url)) return 0;
    if (!ParseUrl(url, scheme, host, path, port) || scheme.Compare("HTTP") != 0) return 0;
    host_ = host;
    path_ = path;
    port_ = port;
    CVString hostHeader = host;
    if (port != 80) {
        CVString number;
        number.Format(Units(u":%d"), port);
        hostHeader += number;
    }
    AddHeader(CVString("Host"), hostHeader);
    AddHeader(CVString("User-Agent"), CVString("VozuveVez"));
    return 1;
}

// The map is keyed by the exact name, so names that differ only in case become separate headers.
// Each change drops the cached bytes.
int CVHttpRequestBase::AddHeader(const CVString& name, const CVString& value) {
    if (name.IsEmpty() || V_HttpHasLineBreak(name) || V_HttpHasLineBreak(value)) return 0;
    headers_.SetAt(name, value);
    DropRequestText();
    return 1;
}

bool CVHttpRequestBase::GetHeader(const CVString& name, CVString& value) const {
    return headers_.Lookup(name, value);
}

void CVHttpRequestBase::DropRequestText() {
    requestText_.Empty();
    VDelete(requestBytes_);
    requestBytes_ = nullptr;
    requestBytesLength_ = 0;
}

// When rangeInQuery_ is on, the Range header value is also appended to the path as an encoded
// query parameter. For example, path "/f" becomes "/f?Range=" followed by the encoded value, or
// "&Range=…" if a query is already present. The Range header itself is still sent.
void CVHttpRequestBase::BuildRequestText() {
    CVString range;
    if (rangeInQuery_ && headers_.Lookup(CVString("Range"), range)) {
        const CVString parameter = CVString("Range=") + CVCMMap::UrlEncode(range);
        if (path_.Find(parameter.GetBuffer()) < 0)  // a rebuilt or cloned request has it already
            path_ += (path_.Find(u'?') >= 0 ? CVString("&") : CVString("?")) + parameter;
    }
    CVString text = method_ + " " + path_ + " HTTP/1.1\r\n";
    void* position = headers_.GetStartPosition();
    while (position) {
        CVString name, value;
        headers_.GetNextAssoc(position, name, value);
        text += name + ": " + value + "\r\n";
    }
    text += "\r\n";
    requestText_ = text;
    VDelete(requestBytes_);
    requestBytesLength_ = 0;
    requestBytes_ = V_HttpTextBytes(requestText_, &requestBytesLength_);
}

// Gives null with *length 0 when the bytes could not be built.
const char* CVHttpRequestBase::RequestBytes(int* length) {
    if (!requestBytes_) BuildRequestText();
    *length = requestBytes_ ? requestBytesLength_ : 0;
    return requestBytes_;
}

// path_ may already hold the Range parameter; the Find check in BuildRequestText stops it from
// being added a second time. Dropping the cache makes the copy build its bytes from its own
// headers.
void CVHttpRequestBase::CopyBaseTo(CVHttpRequestBase& other) const {
    other.host_ = host_;
    other.port_ = port_;
    other.path_ = path_;
    other.method_ = method_;
    other.rangeInQuery_ = rangeInQuery_;
    void* position = headers_.GetStartPosition();
    while (position) {
        CVString name, value;
        headers_.GetNextAssoc(position, name, value);
        other.headers_.SetAt(name, value);
    }
    other.DropRequestText();
}

CVHttpGet::CVHttpGet() { method_ = "GET"; }

int CVHttpGet::GetDataLength() {
    int length = 0;
    RequestBytes(&length);
    return length;
}

// Worked example: with 200 cached bytes, offset 150 and size 100, this copies 50 bytes. An offset
// of 200 or more gives 0.
int CVHttpGet::ReadData(char* buffer, int offset, int size) {
    if (!buffer || offset < 0 || size < 1) return -1;
    int length = 0;
    const char* bytes = RequestBytes(&length);
    if (!bytes || offset >= length) return 0;
    const int count = length - offset < size ? length - offset : size;
    std::memcpy(buffer, bytes + offset, size_t(count));
    return count;
}

CVHttpRequestBase* CVHttpGet::Clone() const {
    CVHttpGet* copy = VNew<CVHttpGet>(V_FILE_LINE);
    if (copy) CopyBaseTo(*copy);
    return copy;
}

}  // namespace _tavin_vi
