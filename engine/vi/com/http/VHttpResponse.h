// Parser of one HTTP/1.1 response: status line, headers, and a body that is chunked,
// length-delimited or read until the peer closes.
#pragma once

#include <cstdint>

#include "vi/com/http/VHttpLock.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

// Fed with the bytes the HTTP socket receives, best received straight into its room; the
// client reads the body out with ReadBody. Every number from the peer is checked (digits
// only, 0..2^31-1) and the status line and header block together may not pass
// kMaxHeaderBytes. The body buffer is guarded by its own lock (fed on the worker, read by
// the client's copy, which runs on the worker too: the room is written there outside the
// lock); the rest belongs to the worker.
class CVHttpResponse {
public:
    static constexpr int kMaxHeaderBytes = 64 * 1024;

    // Feed results.
    enum : int {
        kFeedOk = 0,
        kFeedNoMemory = -1,
        kFeedFormatError = -5,
        kFeedNothing = -6,
    };
    // Chunk decoder error codes.
    enum : int { kChunkTooManyDigits = 1, kChunkNoDigit = 2, kChunkNoCrlf = 3, kChunkBadState = 5 };

    CVHttpResponse();
    virtual ~CVHttpResponse();
    CVHttpResponse(const CVHttpResponse&) = delete;
    CVHttpResponse& operator=(const CVHttpResponse&) = delete;

    void Reset();
    // 0; -6 for a count below 1; -5 for a malformed status line, header, number or chunk;
    // -1 when memory runs out. Bytes past the end of a complete message are dropped.
    int Feed(const char* bytes, int count);
    // Room for count bytes after the unread body, for the socket to receive into and feed
    // from there (the body then stays where it lands); null when memory runs out. Valid
    // until the next Feed, ReadBody or Reset.
    char* ReceiveRoom(int count);
    // The peer closed the connection: true when that ends the message (a body without
    // length or chunking is read until close), false when the message is cut short.
    bool FinishAtClose();
    int ReadBody(char* buffer, int size);
    bool GetHeader(const CVString& name, CVString& value) const;
    bool IsComplete() const;

    bool HasStatusLine() const { return statusParsed_ != 0; }
    bool HasHeaders() const { return headersComplete_ != 0; }
    int GetStatusCode() const { return status_; }
    bool IsChunked() const { return chunked_ != 0; }
    bool IsGzip() const { return gzip_ != 0; }
    int GetContentLength() const { return contentLength_; }
    int GetRangeStart() const { return rangeStart_; }
    int GetRangeEnd() const { return rangeEnd_; }
    int GetRangeTotal() const { return rangeTotal_; }
    bool HasContentRange() const { return rangeStart_ >= 0; }
    int GetUnreadCount();
    int GetReceivedCount() const { return received_; }
    int GetChunkError() const { return chunkError_; }
    // Trailer lines of a chunked body, each ending in CRLF, as received.
    const char* GetTrailer(int* length) const;
    // Every header (lower-cased name, value), for the client's kept copy.
    const CVMapStringToString& GetHeaders() const { return headers_; }

private:
    int FeedHeaderByte(char byte);
    int ParseStatusLine();
    int ParseHeaders();
    int ApplyKnownHeaders();
    int AppendBody(const char* bytes, int count);
    int FeedChunked(const char* bytes, int count);
    int AppendTrailer(char byte);
    // Whether this status carries no body whatever its headers say.
    bool HasNoBody() const;

    int statusParsed_ = 0;
    int headersComplete_ = 0;
    int status_ = 0;
    int chunked_ = 0;
    int gzip_ = 0;
    int contentLength_ = -1;
    int rangeStart_ = -1;
    int rangeEnd_ = -1;
    int rangeTotal_ = -1;
    int unread_ = 0;
    int received_ = 0;
    int closed_ = 0;
    CVMapStringToString headers_;
    char* header_ = nullptr;
    int headerCapacity_ = 0;
    int headerUsed_ = 0;
    char* body_ = nullptr;
    int bodyCapacity_ = 0;
    CVHttpLock bodyMutex_;
    char digits_[17] = {};
    int digitCount_ = 0;
    int chunkState_ = 1;
    int chunkLeft_ = 0;
    int chunkError_ = 0;
    char* trailer_ = nullptr;
    int trailerCapacity_ = 0;
    int trailerLength_ = 0;
    int trailerLineStart_ = 0;
};

}  // namespace _tavin_vi
