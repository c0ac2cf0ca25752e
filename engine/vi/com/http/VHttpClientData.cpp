// The client's body: multi-socket range bookkeeping, storing and delivering data in
// order, and completing a request.
#include <cstring>

#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/com/http/VHttpUrl.h"
#include "vi/com/util/gzip/GZipHelper.h"
#include "vi/vos/VMem.h"

namespace _tavin_vi {
namespace {

// Drops what a response holds beyond what the client takes.
void DrainBody(CVHttpResponse& response) {
    char scratch[4096];
    while (response.ReadBody(scratch, sizeof(scratch)) > 0) {
    }
}

}  // namespace

int CVHttpClient::DispatchRanges() {
    if (!IsRangeDownload() || lastUrl_.IsEmpty()) return 0;
    bool handedOver = true;
    {
        // A range handed over after a cancel would outlive its marker: none goes out for a
        // request cancelled since its tick (see CancelRequest).
        CVHttpHold hold(pendingMutex_);
        if (cancels_ != servedCancels_) return 0;
        const int64_t block = blockSize_;
        for (int i = 0; i < socketCount_ && pendingStarts_.GetSize() && handedOver; ++i) {
            if (sockets_[i].IsBusy()) continue;
            const int start = pendingStarts_[0];
            const int64_t cellEnd = firstByte_ + ((start - firstByte_) / block + 1) * block - 1;
            int end = cellEnd > INT32_MAX ? INT32_MAX : int(cellEnd);
            if (lastByte_ >= 1 && cellEnd + 1 >= lastByte_) end = lastByte_;
            CVHttpGet request;
            handedOver = BuildRequest(request, lastUrl_, start, end) && sockets_[i].SendRequest(request);
            if (!handedOver) break;
            pendingStarts_.RemoveAt(0);
            rangeStartOf_[i] = start;
            rangeEndOf_[i] = end;
            copiedOf_[i] = 0;
        }
    }
    if (handedOver) return 1;
    Notify(kVHttpEventNetworkError);
    return 0;
}

// The first range's answer: its status, total and check code are what every later
// range must match; the other blocks are scheduled from its total.
void CVHttpClient::TakeReference(int index) {
    CVHttpResponse& response = sockets_[index].GetResponse();
    if (!response.HasContentRange() || response.GetRangeStart() != firstByte_) return;  // StoreData decides
    const int total = response.GetRangeTotal();
    if (total < 1 || total > kMaxBodyBytes) {
        EndExchange();
        Notify(kVHttpEventDataError);
        return;
    }
    keptStatus_ = response.GetStatusCode();
    keptTotal_ = total;
    CVString checkCode;
    response.GetHeader(CVString("CheckCode"), checkCode);
    {
        CVHttpHold hold(dataMutex_);
        keptCheckCode_ = checkCode;
    }
    keptHeaders_.RemoveAll();
    void* position = response.GetHeaders().GetStartPosition();
    while (position) {
        CVString name, value;
        response.GetHeaders().GetNextAssoc(position, name, value);
        keptHeaders_.SetAt(name, value);
    }
    pendingStarts_.RemoveAll();
    if (lastByte_ == 0 || lastByte_ >= total) lastByte_ = total - 1;
    if (rangeEndOf_[index] > lastByte_) rangeEndOf_[index] = lastByte_;
    const int length = response.GetContentLength();
    if (length >= 1 && length == total) return;  // the whole body came at once
    for (int64_t start = int64_t(firstByte_) + blockSize_; start < lastByte_; start += blockSize_) {
        pendingStarts_.Add(int(start));
        doneOf_.SetAt(uint32_t(start), 0);
    }
    for (int i = 1; i < socketCount_; ++i) sockets_[i].MarkCancelled();
    DispatchRanges();
}

// A later range answer must come from the same resource as the first one.
bool CVHttpClient::CheckAgainstReference(int index, int code) {
    if (!IsRangeDownload() || !keptStatus_) return false;
    CVHttpResponse& response = sockets_[index].GetResponse();
    if (code == kVHttpStatusLine) {
        if (response.GetStatusCode() == keptStatus_) return false;
        EndExchange();
        Notify(kVHttpEventDataError);
        return true;
    }
    if (!keptTotal_ || !response.HasContentRange()) return false;  // a missing range is StoreData's 1008
    CVString checkCode, keptCheckCode;
    response.GetHeader(CVString("CheckCode"), checkCode);
    GetCheckCode(keptCheckCode);
    if (response.GetRangeTotal() == keptTotal_ && checkCode == keptCheckCode) return false;
    EndExchange();
    Notify(kVHttpEventDataError);
    Notify(kVHttpEventResourceChanged);
    return true;
}

bool CVHttpClient::GrowBody(int64_t needed) {
    if (needed > kMaxBodyBytes) return false;
    if (head_ + needed <= capacity_) return true;
    if (head_ > 0) {
        std::memmove(body_, body_ + head_, size_t(filled_));
        head_ = 0;
    }
    if (needed <= capacity_) return true;
    int64_t size = capacity_ ? int64_t(capacity_) * 2 : 51200;
    if (size < needed) size = needed;
    if (size > kMaxBodyBytes) size = kMaxBodyBytes;
    auto* grown = static_cast<char*>(body_ ? CVMem::Reallocate(body_, uint32_t(size))
                                           : CVMem::Allocate(uint32_t(size), V_FILE_LINE));
    if (!grown) return false;
    body_ = grown;
    capacity_ = int(size);
    return true;
}

int CVHttpClient::AppendData(int index, int count) {
    CVHttpResponse& response = sockets_[index].GetResponse();
    CVHttpHold hold(dataMutex_);
    if (!GrowBody(int64_t(readable_) + count)) return -1;
    const int got = response.ReadBody(body_ + head_ + readable_, count);
    if (got <= 0) return 0;
    readable_ += got;
    if (filled_ < readable_) filled_ = readable_;
    copiedOf_[index] += got;
    return got;
}

// Lowest byte not yet in the buffer: the open ranges in flight and the pending starts.
int CVHttpClient::ReadableBound() const {
    int64_t bound = int64_t(lastByte_) + 1;
    for (int j = 0; j < socketCount_; ++j) {
        const int start = rangeStartOf_[j];
        uint32_t done = 0;
        if (start < 0 || (doneOf_.Lookup(uint32_t(start), done) && done)) continue;
        if (start + int64_t(copiedOf_[j]) < bound) bound = start + int64_t(copiedOf_[j]);
    }
    for (int k = 0; k < pendingStarts_.GetSize(); ++k)
        if (pendingStarts_[k] < bound) bound = pendingStarts_[k];
    return int(bound);
}

int CVHttpClient::PlaceRangeData(int index, int count, bool* readableChanged) {
    CVHttpResponse& response = sockets_[index].GetResponse();
    const int start = rangeStartOf_[index];
    const int64_t expected = int64_t(response.GetRangeEnd()) + 1 - response.GetRangeStart();
    if (response.GetRangeStart() != start || response.GetContentLength() != expected) {
        EndExchange();
        return -2;
    }
    const int end = rangeEndOf_[index] < lastByte_ ? rangeEndOf_[index] : lastByte_;
    const int64_t room = int64_t(end) + 1 - (int64_t(start) + copiedOf_[index]);
    const int take = room < count ? int(room < 0 ? 0 : room) : count;
    CVHttpHold hold(dataMutex_);
    const int64_t offset = int64_t(start - firstByte_) + copiedOf_[index] - consumed_;
    if (offset < 0 || !GrowBody(offset + take)) return -1;
    const int got = take ? response.ReadBody(body_ + head_ + offset, take) : 0;
    DrainBody(response);
    if (got > 0) {
        copiedOf_[index] += got;
        if (filled_ < offset + got) filled_ = int(offset + got);
    }
    if (copiedOf_[index] == end + 1 - start) doneOf_.SetAt(uint32_t(start), 1);
    int readable = ReadableBound() - firstByte_ - consumed_;
    if (readable < 0) readable = 0;
    *readableChanged = readable != readable_;
    readable_ = readable;
    return got < 0 ? 0 : got;
}

int CVHttpClient::StoreData(int index, bool* readableChanged) {
    *readableChanged = false;
    CVHttpResponse& response = sockets_[index].GetResponse();
    const int count = response.GetUnreadCount();
    if (IsRangeDownload() && rangeStartOf_[index] >= 0) {
        const int status = response.GetStatusCode();
        if (!response.HasContentRange() && (status == 200 || status == 206)) {
            EndExchange();  // the server ignores ranges
            rangeStop_ = 1;
            DrainBody(response);
            Notify(kVHttpEventRangeIgnored);
            return 0;
        }
        const int length = response.GetContentLength();
        const bool whole = !response.HasContentRange() || (length >= 1 && length == response.GetRangeTotal());
        if (!whole) {
            if (!keptTotal_) {  // a range other than the one asked for
                EndExchange();
                return -2;
            }
            return count ? PlaceRangeData(index, count, readableChanged) : 0;
        }
    }
    if (!count) return 0;
    const int stored = AppendData(index, count);
    *readableChanged = stored > 0;
    return stored;
}

void CVHttpClient::NotifyData(int index, int stored, bool readableChanged, int code) {
    if (rangeStop_) return;
    // The body of a redirect or an error is not the resource: it is held back and, when
    // the completion does not drop it, handed over there.
    const bool resource = sockets_[index].GetResponse().GetStatusCode() < 300;
    if (dataNotify_ && stored > 0 && resource) {
        if (responseGzip_) {
            CVHttpHold hold(dataMutex_);
            if (readable_ >= stored) Notify(kVHttpEventData, body_ + head_ + readable_ - stored, stored);
        } else if (!IsRangeDownload() || readableChanged) {
            // The piece is taken off the front of the body and lent to the observers straight
            // from the buffer (they copy what they keep): nothing writes into the buffer
            // while the data lock is held.
            CVHttpHold hold(dataMutex_);
            const int count = readable_ < kDataEventBytes ? readable_ : kDataEventBytes;
            if (count >= 1) Notify(kVHttpEventData, TakeFront(count), count);
        }
    }
    if (code == kVHttpComplete && IsRangeDownload() && keptTotal_) {
        sockets_[index].MarkCancelled();
        DispatchRanges();
    }
}

int CVHttpClient::FinishData() {
    CVHttpHold hold(dataMutex_);
    if (IsRangeDownload() && keptTotal_) {
        readable_ = lastByte_ + 1 - firstByte_ - consumed_;
        if (filled_ < readable_) filled_ = readable_;
    }
    if (!responseGzip_ || readable_ <= 0) return 0;
    unsigned char* inflated = nullptr;
    unsigned int length = 0;
    if (!GZipHelper::Decompress(reinterpret_cast<unsigned char*>(body_ + head_), uint32_t(readable_), &inflated,
                                &length))
        return -2;
    CVMem::Deallocate(body_);
    body_ = reinterpret_cast<char*>(inflated);
    head_ = 0;
    readable_ = filled_ = int(length);
    capacity_ = int(length) + 1;
    return 0;
}

bool CVHttpClient::CheckRedirect() {
    const int status = GetStatusCode();
    const bool seeOther = status == 301 || status == 302 || status == 303;
    if (!seeOther && status != 307 && status != 308) return false;
    CVString location;
    if (!sockets_[0].GetResponse().GetHeader(CVString("Location"), location)) return false;
    if (location.Find("error.") >= 0 || (!location.IsEmpty() && redirectHops_ >= kMaxRedirects)) {
        Notify(kVHttpEventDataError);
        return true;
    }
    if (location.IsEmpty()) return false;
    // A Location may be relative ("/a", "../a", "a"): it names a place on the server asked.
    redirectUrl_ = V_HttpResolveUrl(lastUrl_, location);
    // Browsers and servers agree that a POST answered with 301, 302 or 303 goes on as a GET.
    redirectMethod_ = seeOther ? 0 : method_.load();
    Notify(kVHttpEventRedirect);
    return true;
}

void CVHttpClient::DropBody() {
    CVHttpHold hold(dataMutex_);
    CVMem::Deallocate(body_);
    body_ = nullptr;
    head_ = filled_ = readable_ = capacity_ = 0;
}

void CVHttpClient::NotifyComplete() {
    if (rangeStop_) return;
    {
        CVHttpHold hold(dataMutex_);
        if (responseGzip_ && readable_ > 0) {
            Notify(kVHttpEventComplete, body_ + head_, readable_);
        } else {
            if (readable_ > 0) Notify(kVHttpEventData, body_ + head_, readable_);
            Notify(kVHttpEventComplete);
        }
    }
    DropBody();
}

void CVHttpClient::Complete(int index, int storeResult) {
    const int finish = storeResult < 0 ? 0 : FinishData();
    sockets_[index].Cancel(true);
    if (rangeStop_) return;
    if (storeResult < 0 || finish < 0) {
        MarkSocketsCancelled();
        DropBody();
        Notify(kVHttpEventDataError);
        return;
    }
    const int status = GetStatusCode();
    if (status == 404) {
        {
            CVHttpHold hold(dataMutex_);
            readable_ = consumed_ = filled_ = head_ = 0;
        }
        if (socketCount_ >= 2) {
            keptStatus_ = keptTotal_ = 0;
            CVHttpHold hold(dataMutex_);
            keptCheckCode_.Empty();
        }
    }
    if (CheckRedirect()) return;
    MarkSocketsCancelled();
    // A refusal or a server failure is not the resource; a missing one completes empty.
    if (status >= 400 && status != 404) {
        DropBody();
        Notify(kVHttpEventDataError);
        return;
    }
    NotifyComplete();
}

void CVHttpClient::PutRangeBack(int index) {
    const int start = rangeStartOf_[index];
    const int resume = start + copiedOf_[index] < lastByte_ ? start + copiedOf_[index] : start;
    pendingStarts_.InsertAt(0, resume);
    doneOf_.SetAt(uint32_t(resume), 0);
    rangeStartOf_[index] = -1;
    copiedOf_[index] = 0;
    sockets_[index].MarkCancelled();
    DispatchRanges();
}

}  // namespace _tavin_vi
