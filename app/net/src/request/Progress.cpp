// Progress of upload and download, measured on the request thread and
// delivered on the main thread to the queue, the progress delegates and the
// byte blocks. Receivers are looked up when the delivery runs, so one
// cleared in the meantime is not called.
#include "LibraryState.h"
#include "RequestBlocks.h"
#include "net/request/HTTPRequest.h"

namespace net {

void HTTPRequest::updateIndicator(bool upload, uint64_t progress, uint64_t total) {
    // A total of 0 would make the fraction not a number; such a call is skipped.
    if (total == 0) return;
    const float fraction = static_cast<float>(static_cast<double>(progress) / static_cast<double>(total));
    std::lock_guard lock(library().progressLock);
    performOnMainThread([upload, fraction](HTTPRequest& r) {
        auto indicator = upload ? r.uploadProgressDelegate() : r.downloadProgressDelegate();
        if (indicator && indicator->showsProgress()) indicator->setProgress(fraction);
    });
}

void HTTPRequest::updateProgressIndicators() {
    if (mainRequest_) return;
    if (!showAccurateProgress_) {
        if (!complete_ || updatedProgress_) return;
    }
    updateUploadProgress();
    updateDownloadProgress();
}

void HTTPRequest::reportSentBytes(int64_t amount) {
    const uint64_t total = postLength_;
    performOnMainThread([amount, total](HTTPRequest& r) {
        if (auto q = r.queue()) q->didSendBytes(r, amount);
        if (auto d = r.uploadProgressDelegate()) d->didSendBytes(r, amount);
        if (r.blocks_->bytesSent) r.blocks_->bytesSent(static_cast<uint64_t>(amount), total);
    });
}

void HTTPRequest::updateUploadProgress() {
    if (cancelled_ || totalBytesSent_ == 0) return;
    if (uploadBufferSize_ == 0 && totalBytesSent_ != postLength_) {
        // What the platform took at once sits in a buffer; it is not progress yet.
        uploadBufferSize_ = totalBytesSent_;
        incrementUploadSizeBy(-static_cast<int64_t>(uploadBufferSize_));
    }
    int64_t amount = 0;
    if (showAccurateProgress_) {
        if (totalBytesSent_ == postLength_ || lastBytesSent_ > 0) amount = static_cast<int64_t>(totalBytesSent_ - lastBytesSent_);
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0) return;
    reportSentBytes(amount);
    updateIndicator(true, totalBytesSent_ - uploadBufferSize_, postLength_ - uploadBufferSize_);
}

void HTTPRequest::updateDownloadProgress() {
    if (!haveResponseHeaders_ || needsRedirect_ || (contentLength_ == 0 && !complete_)) return;
    const uint64_t readSoFar = totalBytesRead_ + partialDownloadSize_;
    int64_t amount;
    if (showAccurateProgress_ && contentLength_ > 0) {
        amount = static_cast<int64_t>(readSoFar - lastBytesRead_);
        if (amount == 0) return;
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    const uint64_t total = contentLength_ + partialDownloadSize_;
    performOnMainThread([amount, total](HTTPRequest& r) {
        if (auto q = r.queue()) q->didReceiveBytes(r, amount);
        if (auto d = r.downloadProgressDelegate()) d->didReceiveBytes(r, amount);
        if (r.blocks_->bytesReceived) r.blocks_->bytesReceived(static_cast<uint64_t>(amount), total);
    });
    updateIndicator(false, readSoFar, total);
    lastBytesRead_ = readSoFar;
}

void HTTPRequest::incrementUploadSizeBy(int64_t amount) {
    performOnMainThread([amount](HTTPRequest& r) {
        if (auto q = r.queue()) q->incrementUploadSizeBy(r, amount);
        if (auto d = r.uploadProgressDelegate()) d->incrementUploadSizeBy(r, amount);
        if (r.blocks_->uploadSizeIncremented) r.blocks_->uploadSizeIncremented(amount);
    });
}

void HTTPRequest::incrementDownloadSizeBy(int64_t amount) {
    performOnMainThread([amount](HTTPRequest& r) {
        if (auto q = r.queue()) q->incrementDownloadSizeBy(r, amount);
        if (auto d = r.downloadProgressDelegate()) d->incrementDownloadSizeBy(r, amount);
        if (r.blocks_->downloadSizeIncremented) r.blocks_->downloadSizeIncremented(amount);
    });
}

void HTTPRequest::removeUploadProgressSoFar() {
    reportSentBytes(-static_cast<int64_t>(totalBytesSent_));
    updateIndicator(true, 0, postLength_);
}

}  // namespace net
