/*
 * Parses an HTTP response that arrives in slices of any size. Feed stores header bytes until the
 * blank line, parsing the status line at the first CRLF and the header fields at CRLF CRLF. It
 * then sends the remaining bytes either to AppendBody, for a Content-Length or close-delimited
 * body, or to the FeedChunked state machine, which strips chunk framing and collects trailer
 * lines. Decoded bytes collect in body_ under bodyMutex_ and are drained from the front by
 * ReadBody, possibly on a caller's thread while the worker feeds. ReceiveRoom lets the socket
 * receive straight into the free tail of body_, and Reset clears everything for the next response.
 */
#include "vi/com/http/VHttpResponse.h"

#include <cstring>
#include <functional>

#include "vi/vos/VMem.h"

namespace _tavin_vi {
namespace {

// Chunk decoder states.
enum : int {
    kChunkSize = 1,
    kChunkExtension = 2,
    kChunkSizeEnd = 3,
    kChunkData = 4,
    kChunkDataCr = 5,
    kChunkDataLf = 6,
    // kChunkFinalLf is reached from the empty line that ends the trailer section, whether or not
    // any trailer lines came before it.
    kChunkFinalLf = 8,
    kChunkTrailerLine = 9,
    kChunkTrailerLf = 10,
    kChunkTrailerNext = 11,
    kChunkDone = 12,
};

// The -1 result both ends a run of size digits and gives their value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads decimal digits at *p into *value (0..2^31-1); false when there is no digit or
// the number is too large. *p moves past the digits.
bool ReadNumber(const char*& p, int* value) {
    int64_t n = 0;
    const char* start = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        // The check runs after every digit, so n never goes past ten times INT32_MAX plus 9, which
        // fits in 64 bits.
        if (n > INT32_MAX) return false;
    }
    *value = int(n);
    return p != start;
}

// Grows a raw buffer to hold at least needed bytes (doubling from first); false on
// exhaustion, the buffer unchanged.
bool Grow(char*& buffer, int& capacity, int needed, int first) {
    // Worked example: with capacity 0, first 512 and needed 600, the buffer becomes 600 bytes.
    // With capacity 512 and needed 513, it becomes 1024 bytes.
    if (needed <= capacity) return true;
    int64_t size = capacity ? int64_t(capacity) * 2 : first;
    if (size < needed) size = needed;
    if (size > INT32_MAX) return false;
    auto* grown = static_cast<char*>(buffer ? CVMem::Reallocate(buffer, uint32_t(size))
                                            : CVMem::Allocate(uint32_t(size), V_FILE_LINE));
    if (!grown) return false;
    buffer = grown;
    capacity = int(size);
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

CVHttpResponse::CVHttpResponse() : headers_(10) {
    Reset();
}

CVHttpResponse::~CVHttpResponse() {
    CVMem::Deallocate(header_);
    CVMem::Deallocate(body_);
    CVMem::Deallocate(trailer_);
}

// The header, body and trailer buffers keep their capacity for the next response; only their used
// counts return to 0. unread_ is cleared under bodyMutex_ because ReadBody and GetUnreadCount read
// it under that lock.
void CVHttpResponse::Reset() {
    statusParsed_ = headersComplete_ = status_ = chunked_ = gzip_ = 0;
    contentLength_ = rangeStart_ = rangeEnd_ = rangeTotal_ = -1;
    headerUsed_ = received_ = closed_ = 0;
    {
        CVHttpHold hold(bodyMutex_);
        unread_ = 0;
    }
    headers_.RemoveAll();
    std::memset(digits_, 0, sizeof(digits_));
    digitCount_ = chunkLeft_ = chunkError_ = 0;
    chunkState_ = kChunkSize;
    trailerLength_ = trailerLineStart_ = 0;
}

// 1xx, 204 and 304 responses end at their header, whatever length headers they carry.
bool CVHttpResponse::HasNoBody() const { return (status_ >= 100 && status_ < 200) || status_ == 204 || status_ == 304; }

// The checks run in this order: no header yet means not complete, then a body-less status, then
// chunked framing, then Content-Length, and a response with neither ends only when the connection
// closes.
bool CVHttpResponse::IsComplete() const {
    if (!headersComplete_) return false;
    if (HasNoBody()) return true;
    if (chunked_) return chunkState_ == kChunkDone;
    if (contentLength_ >= 0) return received_ >= contentLength_;
    return closed_ != 0;
}

// Returns true only when the close itself is what ends this body: the header is done and there is
// neither chunking nor a length.
bool CVHttpResponse::FinishAtClose() {
    closed_ = 1;
    return headersComplete_ && !chunked_ && contentLength_ < 0;
}

int CVHttpResponse::GetUnreadCount() {
    CVHttpHold hold(bodyMutex_);
    return unread_;
}

const char* CVHttpResponse::GetTrailer(int* length) const {
    *length = trailerLength_;
    return trailer_;
}

bool CVHttpResponse::GetHeader(const CVString& name, CVString& value) const {
    CVString lower = name;
    lower.MakeLower();
    return headers_.Lookup(lower, value);
}

// Header bytes go in one at a time, so the header ends exactly at its blank line and the rest of
// the same slice becomes body. Once the message is complete, any further bytes are dropped.
int CVHttpResponse::Feed(const char* bytes, int count) {
    if (!bytes || count < 1) return kFeedNothing;
    int i = 0;
    while (!headersComplete_ && i < count) {
        const int result = FeedHeaderByte(bytes[i++]);
        if (result < 0) return result;
    }
    if (i == count || IsComplete()) return kFeedOk;
    return chunked_ ? FeedChunked(bytes + i, count - i) : AppendBody(bytes + i, count - i);
}

int CVHttpResponse::FeedHeaderByte(char byte) {
    // NUL is refused because header_ is parsed with C string functions. The +2 keeps room for the
    // terminator written after each byte.
    if (byte == 0 || headerUsed_ + 2 > kMaxHeaderBytes) return kFeedFormatError;
    if (!Grow(header_, headerCapacity_, headerUsed_ + 2, 512)) return kFeedNoMemory;
    header_[headerUsed_++] = byte;
    header_[headerUsed_] = 0;
    // Only CR LF ends a line; a lone LF is stored like any other byte.
    if (byte != '\n' || headerUsed_ < 2 || header_[headerUsed_ - 2] != '\r') return kFeedOk;
    if (!statusParsed_) return ParseStatusLine();
    if (headerUsed_ >= 4 && std::memcmp(header_ + headerUsed_ - 4, "\r\n\r\n", 4) == 0) return ParseHeaders();
    return kFeedOk;
}

// "HTTP/x.y NNN[ reason]": the reason phrase may be missing.
int CVHttpResponse::ParseStatusLine() {
    // "HTTP/1.1 200 OK" and "HTTP/1.1 200" both give 200. "HTTP/1.1 2000 X" is refused because the
    // code must be exactly three digits.
    const char* p = header_;
    if (std::strncmp(p, "HTTP/", 5) != 0) return kFeedFormatError;
    p += 5;
    while (*p && *p != ' ' && *p != '\r') ++p;
    if (*p != ' ') return kFeedFormatError;
    ++p;
    int code = 0;
    const char* digits = p;
    if (!ReadNumber(p, &code) || p - digits != 3 || (*p != ' ' && *p != '\r')) return kFeedFormatError;
    status_ = code;
    statusParsed_ = 1;
    return kFeedOk;
}

int CVHttpResponse::ParseHeaders() {
    // The status line was parsed at its CRLF, so that CRLF is known to exist here.
    char* line = std::strstr(header_, "\r\n") + 2;  // after the status line
    char* end = header_ + headerUsed_ - 2;            // the final empty line
    while (line < end) {
        char* lineEnd = std::strstr(line, "\r\n");
        *lineEnd = 0;
        char* colon = std::strchr(line, ':');
        bool nameOk = colon && colon > line;
        // A name must be non-empty and must not contain blanks. A line without a colon or with a
        // bad name is skipped without an error.
        for (char* c = line; nameOk && c < colon; ++c) nameOk = !IsBlank(*c);
        if (nameOk) {
            *colon = 0;
            char* value = colon + 1;
            while (IsBlank(*value)) ++value;
            char* valueEnd = lineEnd;
            while (valueEnd > value && IsBlank(valueEnd[-1])) --valueEnd;
            const char saved = *valueEnd;
            *valueEnd = 0;
            // Names are lowered so lookups ignore case. For a repeated name, the last value wins.
            CVString name(line);
            name.MakeLower();
            headers_.SetAt(name, CVString(value));
            *valueEnd = saved;
            *colon = ':';
        }
        *lineEnd = '\r';
        line = lineEnd + 2;
    }
    headersComplete_ = 1;
    return ApplyKnownHeaders();
}

int CVHttpResponse::ApplyKnownHeaders() {
    CVString value;
    // This is a substring search, so a value such as "gzip, chunked" also sets chunked_.
    if (GetHeader(CVString("Transfer-Encoding"), value) && value.Find("chunked") >= 0) chunked_ = 1;
    if (GetHeader(CVString("Content-Encoding"), value) && value.Find("gzip") >= 0) gzip_ = 1;
    char text[64];
    // Copies at most 63 units into text, turning non-ASCII units into '?'. It returns false for
    // values of 64 units or more, so such values are refused rather than cut.
    auto textOf = [&text](const CVString& v) {
        text[0] = 0;
        for (int i = 0; i < v.GetLength() && i < int(sizeof(text)) - 1; ++i) {
            text[i] = v[i] < 0x80 ? char(v[i]) : '?';
            text[i + 1] = 0;
        }
        return v.GetLength() < int(sizeof(text));
    };
    if (GetHeader(CVString("Content-Length"), value) && !value.IsEmpty()) {
        const char* p = text;
        // Only digits may appear: "12" passes, while "+12" or "12a" is refused. Blanks around the
        // value were already trimmed when the headers were parsed.
        if (!textOf(value) || !ReadNumber(p, &contentLength_) || *p) return kFeedFormatError;
    }
    if (GetHeader(CVString("Content-Range"), value)) {
        // "bytes S-E/T"; T may be "*".
        if (!textOf(value)) return kFeedFormatError;
        const char* p = std::strchr(text, ' ');
        if (!p) return kFeedFormatError;
        ++p;
        if (*p == '*') {
            ++p;
        } else {
            if (!ReadNumber(p, &rangeStart_) || *p++ != '-' || !ReadNumber(p, &rangeEnd_) ||
                rangeEnd_ < rangeStart_)
                return kFeedFormatError;
        }
        if (*p++ != '/') return kFeedFormatError;
        if (*p == '*') {
            ++p;
        } else if (!ReadNumber(p, &rangeTotal_) || (rangeEnd_ >= 0 && rangeEnd_ >= rangeTotal_)) {
            return kFeedFormatError;
        }
        if (*p) return kFeedFormatError;
    }
    return kFeedOk;
}

// Returns a pointer just past the unread body with room for count bytes, or null on overflow or
// exhaustion. AppendBody recognises bytes received there by their address. The pointer lies inside
// body_, so it is stale once body_ is reallocated.
char* CVHttpResponse::ReceiveRoom(int count) {
    CVHttpHold hold(bodyMutex_);
    if (int64_t(unread_) + count > INT32_MAX || !Grow(body_, bodyCapacity_, unread_ + count, 10240)) return nullptr;
    return body_ + unread_;
}

int CVHttpResponse::AppendBody(const char* bytes, int count) {
    // Bytes beyond the declared Content-Length are dropped.
    if (!chunked_ && contentLength_ >= 0 && count > contentLength_ - received_) count = contentLength_ - received_;
    if (count <= 0) return kFeedOk;
    CVHttpHold hold(bodyMutex_);
    if (int64_t(unread_) + count > INT32_MAX) return kFeedNoMemory;
    // Bytes received into the room lie after the unread body already (behind a chunk's
    // framing, maybe): they stay or move down; others are copied in.
    const std::less<const char*> before;  // a total order, also for pointers into other blocks
    // Worked example: ReceiveRoom at unread_=100 returned body_+100. If 5 framing bytes came
    // first, the chunk data sits at body_+105 and is moved down to body_+100.
    const bool received = !before(bytes, body_ + unread_) && before(bytes, body_ + bodyCapacity_);
    if (received) {
        if (bytes != body_ + unread_) std::memmove(body_ + unread_, bytes, size_t(count));
    } else if (!Grow(body_, bodyCapacity_, unread_ + count, 10240)) {
        CVMem::Deallocate(body_);
        body_ = nullptr;
        bodyCapacity_ = unread_ = 0;
        return kFeedNoMemory;
    } else {
        std::memcpy(body_ + unread_, bytes, size_t(count));
    }
    unread_ += count;
    received_ += count;
    return kFeedOk;
}

// The check keeps two spare bytes, so the CRLF added when a trailer line ends needs no further
// Grow.
int CVHttpResponse::AppendTrailer(char byte) {
    if (trailerLength_ + 3 > kMaxHeaderBytes) return kFeedFormatError;
    if (!Grow(trailer_, trailerCapacity_, trailerLength_ + 3, 512)) return kFeedNoMemory;
    trailer_[trailerLength_++] = byte;
    return kFeedOk;
}

// Worked example: for "5\r\nhello\r\n0\r\n\r\n", '5' is read as a size digit and the '\r' closes
// the size and is read again in kChunkExtension. The '\n' then opens the data, "hello" is
// appended, and CR LF returns to kChunkSize. '0' sends the '\n' to kChunkTrailerLine, and the
// empty line leads through kChunkFinalLf to kChunkDone. The state persists between calls, so a
// chunk may span any number of slices.
int CVHttpResponse::FeedChunked(const char* bytes, int count) {
    int i = 0;
    while (i < count) {
        const char c = bytes[i];
        switch (chunkState_) {
            case kChunkSize: {
                if (HexValue(c) >= 0) {
                    // More than 16 size digits are refused. Leading zeros count toward that limit,
                    // and a value above INT32_MAX is refused below.
                    if (digitCount_ == 16) {
                        chunkError_ = kChunkTooManyDigits;
                        return kFeedFormatError;
                    }
                    digits_[digitCount_++] = c;
                    ++i;
                    break;
                }
                if (digitCount_ == 0) {
                    chunkError_ = kChunkNoDigit;
                    return kFeedFormatError;
                }
                int64_t size = 0;
                for (int k = 0; k < digitCount_; ++k) {
                    size = size * 16 + HexValue(digits_[k]);
                    if (size > INT32_MAX) {
                        chunkError_ = kChunkTooManyDigits;
                        return kFeedFormatError;
                    }
                }
                chunkLeft_ = int(size);
                chunkState_ = kChunkExtension;  // this byte is read again there
                break;
            }
            // Chunk extensions after the size are skipped up to the CR.
            case kChunkExtension:
                if (c == '\r') chunkState_ = kChunkSizeEnd;
                ++i;
                break;
            case kChunkSizeEnd:
                if (c == '\n') chunkState_ = chunkLeft_ > 0 ? kChunkData : kChunkTrailerLine;
                ++i;
                break;
            case kChunkData: {
                const int take = count - i < chunkLeft_ ? count - i : chunkLeft_;
                const int result = AppendBody(bytes + i, take);
                if (result < 0) return result;
                i += take;
                chunkLeft_ -= take;
                if (chunkLeft_ == 0) chunkState_ = kChunkDataCr;
                break;
            }
            case kChunkDataCr:
            case kChunkDataLf:
                if (c != (chunkState_ == kChunkDataCr ? '\r' : '\n')) {
                    chunkError_ = kChunkNoCrlf;
                    return kFeedFormatError;
                }
                if (chunkState_ == kChunkDataLf) digitCount_ = 0;
                chunkState_ = chunkState_ == kChunkDataCr ? kChunkDataLf : kChunkSize;
                ++i;
                break;
            case kChunkFinalLf:
                if (c != '\n') return kFeedFormatError;
                chunkState_ = kChunkDone;
                return kFeedOk;  // anything after the message is dropped
            case kChunkTrailerLine:
                if (c != '\r') {
                    const int result = AppendTrailer(c);
                    if (result < 0) return result;
                } else if (trailerLength_ > trailerLineStart_) {
                    trailer_[trailerLength_++] = '\r';  // room was kept by AppendTrailer
                    trailer_[trailerLength_++] = '\n';
                    trailerLineStart_ = trailerLength_;
                    chunkState_ = kChunkTrailerLf;
                } else {
                    chunkState_ = kChunkFinalLf;  // the empty line ends the message
                }
                ++i;
                break;
            case kChunkTrailerLf:
                if (c != '\n') return kFeedFormatError;
                chunkState_ = kChunkTrailerNext;
                ++i;
                break;
            // Any byte other than CR is not consumed here; it is read again as the first byte of
            // the next trailer line.
            case kChunkTrailerNext:
                if (c == '\r') {
                    chunkState_ = kChunkFinalLf;
                    ++i;
                } else {
                    chunkState_ = kChunkTrailerLine;  // the byte starts the next line
                }
                break;
            default:
                chunkError_ = kChunkBadState;
                return kFeedFormatError;
        }
    }
    return kFeedOk;
}

// Copies from the front and then shifts the rest down, so body_ always starts with the oldest
// unread byte. This runs under bodyMutex_ because the worker appends at the same time.
int CVHttpResponse::ReadBody(char* buffer, int size) {
    if (!buffer || size < 1) return -1;
    CVHttpHold hold(bodyMutex_);
    const int count = unread_ < size ? unread_ : size;
    if (count == 0) return 0;
    std::memcpy(buffer, body_, size_t(count));
    std::memmove(body_, body_ + count, size_t(unread_ - count));
    unread_ -= count;
    return count;
}

}  // namespace _tavin_vi
