// The connection: the read stream, the persistent-connection records, the
// status timer with time-outs and retries, reading the body into memory or
// files (inflating on the fly when asked), the end of the stream, stream
// errors, and the clean-up of streams and temporary files.
#include <foundation/Files.h>
#include <http/Message.h>
#include <http/ReadStream.h>

#include <algorithm>
#include <filesystem>

#include "FileErrors.h"
#include "LibraryState.h"
#include "RequestBlocks.h"
#include "OutputFile.h"
#include "RequestStep.h"
#include "net/codec/DataDecompressor.h"
#include "net/request/BandwidthMeter.h"
#include "net/request/HTTPRequest.h"
#include "net/request/InputStream.h"

namespace net {

namespace {

constexpr double kStatusInterval = 0.25;

std::string newTemporaryPath() {
    return (std::filesystem::temp_directory_path() / foundation::Files::temporaryName()).string();
}

bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Whether an answer has a body at all: one to HEAD, a 204 and a 304 have none, whatever length
// they announce.
bool carriesBody(const std::string& method, int status) {
    return method != "HEAD" && status >= 200 && status != 204 && status != 304;
}

// Methods a server must be able to receive twice without harm.
bool isIdempotent(const std::string& method) {
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS" ||
           method == "TRACE";
}

Error moveError(const std::string& from, const std::string& to, const std::error_code& ec) {
    return requestError(HTTPRequestErrorKind::FileManagement, "Failed to move file from '" + from + "' to '" + to + "'",
                        errorFromFileSystem(ec, from));
}

std::optional<Error> removeFileAtPath(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    if (std::filesystem::remove(path, ec) && !ec) return std::nullopt;
    return requestError(HTTPRequestErrorKind::FileManagement, "Failed to delete file at path '" + path + "'",
                        errorFromFileSystem(ec, path));
}

// True when a Content-Range value ("bytes N-M/T") starts at offset: only then does the
// body continue the partial file. A range from elsewhere, or "bytes */T" on a refusal,
// would splice foreign bytes into it.
bool rangeStartsAt(const std::string& value, uint64_t offset) {
    const std::string prefix = "bytes ";
    if (value.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t dash = value.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 19) return false;
    uint64_t start = 0;
    for (size_t i = prefix.size(); i < dash; ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
        start = start * 10 + uint64_t(value[i] - '0');
    }
    return start == offset;
}

// The N of a Content-Range "bytes */N", as a 416 answer gives the size of the whole resource.
std::optional<uint64_t> unsatisfiedRangeSize(const std::string& value) {
    const std::string prefix = "bytes */";
    if (value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string digits = value.substr(prefix.size());
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(digits);
}

}  // namespace

double HTTPRequest::now() const { return clock().now(); }

bool HTTPRequest::isRefusedResume() const {
    return haveResponseHeaders_ && responseStatusCode_ == 416 && allowResumeForFileDownloads_ && sentRangeHeader_ &&
           !downloadDestinationPath_.empty();
}

// A 416 whose Content-Range names the size of the partial file means the file already holds the
// whole resource: it is the download. Any other 416 leaves the partial file for another try.
std::optional<Error> HTTPRequest::finishRefusedResume() {
    const auto range = responseHeaders_.find("Content-Range");
    const auto size = range == responseHeaders_.end() ? std::nullopt : unsatisfiedRangeSize(range->second);
    if (size && *size == partialDownloadSize_) return movePlainDownload();
    return requestError(HTTPRequestErrorKind::ConnectionFailure,
                        "The server refused to resume the download (status 416); the partial file '" +
                            temporaryFileDownloadPath_ + "' of " + std::to_string(partialDownloadSize_) +
                            " bytes is kept");
}

void HTTPRequest::startRequest() {
    if (cancelled_) return;
    requestStarted();
    downloadComplete_ = false;
    complete_ = false;
    totalBytesRead_ = 0;
    lastBytesRead_ = 0;
    if (redirectCount_ == 0) originalURL_ = url_;
    if (lastBytesSent_ > 0) removeUploadProgressSoFar();
    lastBytesSent_ = 0;
    contentLength_ = 0;
    responseHeaders_.clear();
    haveResponseHeaders_ = false;
    inflatedBytes_ = 0;
    if (downloadDestinationPath_.empty()) rawResponseData_.emplace();

    readStreamIsScheduled_ = false;
    std::shared_ptr<http::BodyStream> body;
    if (shouldStreamPostDataFromDisk_ && exists(postBodyFilePath_)) {
        const std::string& path = exists(compressedPostBodyFilePath_) ? compressedPostBodyFilePath_ : postBodyFilePath_;
        postBodyReadStream_ = InputStream::inputStreamWithFileAtPath(path, this);
        body = postBodyReadStream_;
    } else if (postBody_ && !postBody_->empty()) {
        auto bytes = std::make_shared<const Bytes>(shouldCompressRequestBody_ && compressedPostBody_ ? *compressedPostBody_ : *postBody_);
        postBodyReadStream_ = InputStream::inputStreamWithData(std::move(bytes), this);
        body = postBodyReadStream_;
    }
    if (!request_) {
        failWithError(requestError(HTTPRequestErrorKind::InternalErrorWhileBuildingRequest, "Unable to create read stream"));
        return;
    }
    readStream_ = http::ReadStream::create(*request_, body);

    http::StreamProperties properties;
    properties.tls.validatesCertificateChain = validatesSecureCertificate_;
    if (!proxyHost_.empty() && proxyPort_ != 0) {
        http::ProxySettings proxy;
        proxy.host = proxyHost_;
        proxy.port = static_cast<uint16_t>(proxyPort_);
        proxy.kind = proxyType_ == "SOCKS" ? http::ProxyKind::Socks : http::ProxyKind::Http;
        properties.proxy = proxy;
    }
    std::shared_ptr<http::ReadStream> oldStream;
    expirePersistentConnections();
    {
        auto& lib = library();
        std::lock_guard lock(lib.connectionLock);
        const int port = url_->port().value_or(0);
        if (url_->host().empty() || url_->scheme().empty()) {
            connectionInfo_.reset();
            shouldAttemptPersistentConnection_ = false;
        }
        if (shouldAttemptPersistentConnection_) {
            if (connectionInfo_) {
                const double t = now();
                if (connectionInfo_->host != url_->host() || connectionInfo_->scheme != url_->scheme() || connectionInfo_->port != port) {
                    connectionInfo_.reset();
                } else if (connectionInfo_->expires && *connectionInfo_->expires < t) {
                    lib.pool.erase(std::remove(lib.pool.begin(), lib.pool.end(), connectionInfo_), lib.pool.end());
                    connectionInfo_.reset();
                } else if (connectionInfo_->request && connectionInfo_->request != requestID_) {
                    connectionInfo_.reset();
                }
            }
            if (!connectionInfo_) {
                for (const auto& record : lib.pool)
                    if (!record->request && record->host == url_->host() && record->scheme == url_->scheme() && record->port == port)
                        connectionInfo_ = record;
            }
            if (connectionInfo_ && connectionInfo_->stream) oldStream = connectionInfo_->stream;
            if (!connectionInfo_) {
                connectionInfo_ = std::make_shared<ConnectionRecord>();
                connectionInfo_->id = ++lib.nextConnectionId;
                connectionInfo_->host = url_->host();
                connectionInfo_->port = port;
                connectionInfo_->scheme = url_->scheme();
                lib.pool.push_back(connectionInfo_);
            }
            if (!requestID_) requestID_ = ++lib.nextRequestId;
            connectionInfo_->request = requestID_;
            connectionInfo_->stream = readStream_;
            properties.attemptPersistentConnection = true;
            properties.streamId = connectionInfo_->id;
        }
    }
    readStream_->setProperties(properties);

    auto wakeUp = BandwidthMeter::shared().throttleWakeUpTime();
    if (!readStreamIsScheduled_ && (!wakeUp || *wakeUp <= now())) scheduleReadStream();

    std::weak_ptr<HTTPRequest> weak = self();
    readStream_->setClient(http::kEventHasBytesAvailable | http::kEventErrorOccurred | http::kEventEndEncountered,
                           [weak](http::StreamEvent event) {
                               if (auto request = weak.lock()) request->handleNetworkEvent(event);
                           });
    const bool opened = readStream_->open();
    // The old stream was kept open so the new one could take over its connection.
    if (oldStream && oldStream != readStream_) oldStream->close();
    if (!opened) {
        connectionCanBeReused_ = false;
        destroyReadStream();
        failWithError(requestError(HTTPRequestErrorKind::InternalErrorWhileBuildingRequest, "Unable to start HTTP connection"));
        return;
    }
    if (!mainRequest_) {
        if (shouldResetUploadProgress_) {
            incrementUploadSizeBy(showAccurateProgress_ ? static_cast<int64_t>(postLength_) : 1);
            updateIndicator(true, 0, 1);
        }
        if (shouldResetDownloadProgress_ && partialDownloadSize_ == 0) updateIndicator(false, 0, 1);
    }
    lastActivityTime_ = now();
    setStatusTimerRunning(true);
}

void HTTPRequest::setStatusTimerRunning(bool running) {
    statusTimer_.invalidate();
    if (!running || !runLoop_) return;
    std::weak_ptr<HTTPRequest> weak = self();
    statusTimer_ = runLoop_->addRepeatingTimer(kStatusInterval, [weak] {
        if (auto request = weak.lock()) request->updateStatus();
    }, {runLoopMode_});
}

void HTTPRequest::updateStatus() {
    checkRequestStatus();
    if (!inProgress_) statusTimer_.invalidate();
}

void HTTPRequest::checkRequestStatus() {
    const Step step(*this);
    if (cancelled_ || complete_) return;
    performThrottling();
    if (shouldTimeOut()) return judgeAfterLooking();
    if (!readStream_) return;
    if (postLength_ > 0) {
        lastBytesSent_ = totalBytesSent_;
        totalBytesSent_ = readStream_->requestBytesWritten();
        if (totalBytesSent_ > lastBytesSent_) {
            lastActivityTime_ = now();
            BandwidthMeter::shared().incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(totalBytesSent_ - lastBytesSent_));
        }
    }
    if (fellBelowTransferFloor()) return judgeAfterLooking();
    updateProgressIndicators();
}

void HTTPRequest::judgeAfterLooking() {
    // Silence or a trickle is the peer's only when nothing waits on the connection either: a
    // thread that was busy (or starved) finds this check due before it looks at the socket again,
    // and what the peer sent meanwhile would be blamed on it. Judged once it has looked.
    if (!runLoop_) return judgeTransfer();
    if (judgement_.isValid()) return;
    std::weak_ptr<HTTPRequest> weak = self();
    judgement_ = runLoop_->addTimer(0, [weak] {
        if (auto request = weak.lock()) request->judgeTransfer();
    }, {runLoopMode_});
}

void HTTPRequest::judgeTransfer() {
    const Step step(*this);
    if (cancelled_ || complete_) return;
    if (shouldTimeOut()) return timeOut();
    if (!isBelowTransferFloor()) return;
    failWithError(requestTimedOutError());
    cancelLoad();
    complete_ = true;
}

void HTTPRequest::timeOut() {
    if (numberOfTimesToRetryOnTimeout_ > retryCount_) {
        ++retryCount_;
        unscheduleReadStream();
        // The silent connection is useless now; the retry opens another. The partial file is
        // closed first, so that its size counts every byte written to it.
        willRetryRequest_ = true;
        cancelLoad();
        willRetryRequest_ = false;
        updatePartialDownloadSize();
        if (partialDownloadSize_ > 0 && request_) {
            request_->headers().set("Range", "bytes=" + std::to_string(partialDownloadSize_) + "-");
            sentRangeHeader_ = true;
        }
        dropConnectionRecord();
        startRequest();
        return;
    }
    failWithError(requestTimedOutError());
    cancelLoad();
    complete_ = true;
}

bool HTTPRequest::fellBelowTransferFloor() {
    auto& weighed = transferWeighings_;
    if (transferFloor_.bytesPerSecond <= 0 || !readStreamIsScheduled_) {
        weighed.clear();
        return false;
    }
    const double at = now();
    const uint64_t moved = totalBytesRead_ + totalBytesSent_;
    // While the server thinks (the body is out, no byte of the answer in) the time-out bounds the
    // silence: the floor weighs the body going out and the answer from its first byte on.
    if (totalBytesSent_ >= postLength_ && !haveResponseHeaders_ && totalBytesRead_ == 0) {
        weighed.assign(1, {at, moved});
        return false;
    }
    // A new connection (a redirect, a retry) counts from nothing again.
    if (!weighed.empty() && moved < weighed.back().second) weighed.clear();
    weighed.emplace_back(at, moved);
    while (weighed.size() > 2 && at - weighed[1].first >= transferFloor_.seconds) weighed.pop_front();
    return isBelowTransferFloor();
}

bool HTTPRequest::isBelowTransferFloor() const {
    const auto& weighed = transferWeighings_;
    if (transferFloor_.bytesPerSecond <= 0 || weighed.empty() || now() - weighed.front().first < transferFloor_.seconds)
        return false;
    const uint64_t moved = totalBytesRead_ + totalBytesSent_;
    return moved >= weighed.front().second &&
           double(moved - weighed.front().second) < transferFloor_.bytesPerSecond * transferFloor_.seconds;
}

bool HTTPRequest::shouldTimeOut() const {
    if (!readStream_ || !readStreamIsScheduled_ || !lastActivityTime_ || timeOutSeconds_ <= 0) return false;
    const double idle = now() - *lastActivityTime_;
    if (idle <= timeOutSeconds_) return false;
    // A body whose first buffer is not measured yet gets half as long again.
    return postLength_ == 0 || (uploadBufferSize_ > 0 && totalBytesSent_ > uploadBufferSize_) || idle > 1.5 * timeOutSeconds_;
}

void HTTPRequest::handleNetworkEvent(unsigned event) {
    auto keep = self();
    {
        const Step step(*this);
        if (complete_ || cancelled_) return;
        switch (event) {
        case http::kEventHasBytesAvailable: handleBytesAvailable(); break;
        case http::kEventEndEncountered: handleStreamComplete(); break;
        case http::kEventErrorOccurred: handleStreamError(); break;
        default: break;
        }
        performThrottling();
    }
    if (downloadComplete_ && needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect()) performRedirect();
    } else if (downloadComplete_ && authenticationNeeded_ != 0) {
        attemptToApplyCredentialsAndResume();
    }
}

void HTTPRequest::handleBytesAvailable() {
    if (!haveResponseHeaders_) {
        readResponseHeaders();
        // A body announced past the memory bound fails on its head, before any of it is read.
        if (haveResponseHeaders_ && !complete_ && contentLength_ > maxResponseBytesInMemory_ &&
            carriesBody(requestMethod_, responseStatusCode_) && readsBodyIntoMemory()) {
            failResponseTooLarge();
            return;
        }
    }
    if (complete_ || !readStream_ || !readStream_->hasBytesAvailable()) return;

    size_t size = 16384;
    if (contentLength_ > 262144) size = 262144;
    else if (contentLength_ > 65536) size = 65536;
    auto& meter = BandwidthMeter::shared();
    if (meter.isBandwidthThrottled() && meter.maxBandwidthPerSecond() > 0) {
        const long room = meter.bytesLeftThisSecond();
        if (room < 0) size = 1;
        else size = std::min<size_t>(size, std::max<size_t>(1, static_cast<size_t>(room) / 4));
    }
    // Bytes that go to memory as they come are read straight onto the end of the body.
    if (readsBodyIntoMemory()) {
        readIntoResponseData(size);
        return;
    }
    const bool inflating = isResponseCompressed() && !shouldWaitToInflateCompressedResponses_;
    if (readBuffer_.size() < size) readBuffer_.resize(size);
    Bytes& buffer = readBuffer_;
    const long count = readStream_->read(buffer.data(), size);
    if (count < 0) {
        handleStreamError();
        return;
    }
    if (count == 0) return;
    if (isRefusedResume()) {
        // The page of a refused resume must not reach the partial file.
        lastActivityTime_ = now();
        return;
    }

    const ByteView piece(buffer.data(), static_cast<size_t>(count));
    const bool redirectsWithResume = needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_;
    Bytes inflated;
    if (inflating) {
        if (!dataDecompressor_) {
            dataDecompressor_ = DataDecompressor::decompressor();
            // A body kept in memory stops at the memory bound as it inflates, and fails as a
            // plain body that passes it does.
            if (collectsBodyInMemory()) dataDecompressor_->setMostOutputBytes(maxResponseBytesInMemory_);
        }
        // A body kept in memory is inflated straight onto its end: nothing beside it holds a copy.
        const bool ontoBody = collectsBodyInMemory() && !redirectsWithResume;
        const size_t before = ontoBody ? rawResponseData_->size() : 0;
        std::optional<Error> failure;
        if (ontoBody) {
            failure = dataDecompressor_->uncompressOnto(piece, *rawResponseData_);
        } else if (auto result = dataDecompressor_->uncompressBytes(piece)) {
            inflated = std::move(result).value();
        } else {
            failure = result.error();
        }
        if (failure) {
            if (dataDecompressor_->isOutputTooLarge() && collectsBodyInMemory())
                failResponseTooLarge();
            else
                failWithError(*failure);
            return;
        }
        inflatedBytes_ += ontoBody ? rawResponseData_->size() - before : inflated.size();
    }
    totalBytesRead_ += static_cast<uint64_t>(count);
    lastActivityTime_ = now();
    meter.incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(count));
    if (redirectsWithResume || (inflating && collectsBodyInMemory())) return;
    deliverBody(piece, inflating ? &inflated : nullptr);
}

void HTTPRequest::readIntoResponseData(size_t maxLength) {
    reserveResponseData();
    std::string& body = *rawResponseData_;
    const size_t before = body.size();
    // Read into the room the buffer has: a read's room past a body of announced length would move
    // the whole body into a buffer twice its size for its last few bytes.
    if (body.capacity() > before) maxLength = std::min(maxLength, body.capacity() - before);
    body.resize(before + maxLength);
    const long count = readStream_->read(reinterpret_cast<uint8_t*>(body.data()) + before, maxLength);
    body.resize(before + static_cast<size_t>(std::max(count, 0L)));
    if (count == 0) return;
    totalBytesRead_ += static_cast<uint64_t>(count);
    lastActivityTime_ = now();
    BandwidthMeter::shared().incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(count));
    if (rawResponseData_->size() <= maxResponseBytesInMemory_) return;
    rawResponseData_->resize(before);
    failResponseTooLarge();
}

bool HTTPRequest::passesOnBodyPieces() const {
    const auto d = delegate();
    return (d && d->receivesDataPieces()) || hasBlock(&Blocks::dataReceived);
}

bool HTTPRequest::collectsBodyInMemory() const { return !passesOnBodyPieces() && downloadDestinationPath_.empty(); }

bool HTTPRequest::readsBodyIntoMemory() const {
    const bool inflating = isResponseCompressed() && !shouldWaitToInflateCompressedResponses_;
    return !inflating && !isRefusedResume() && !(needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) &&
           collectsBodyInMemory();
}

void HTTPRequest::reserveResponseData() {
    // A body of announced length is collected without growing (and copying) the buffer on the way.
    if (rawResponseData_->empty() && contentLength_ > 0 && contentLength_ <= maxResponseBytesInMemory_)
        rawResponseData_->reserve(contentLength_);
}

void HTTPRequest::failResponseTooLarge() {
    // A body that would not fit the memory bound fails instead of growing without end. The
    // code stays the one of a failed exchange; the text says what happened.
    cancelLoad();
    const std::string what = "The response was larger than the " + std::to_string(maxResponseBytesInMemory_) +
                             " bytes a request keeps in memory";
    Error tooLarge;
    tooLarge.domain = http::domainName(http::ErrorDomain::Network);
    tooLarge.code = http::network::kResponseTooLarge;
    tooLarge.description = what;
    failWithError(requestError(HTTPRequestErrorKind::ConnectionFailure, what,
                               std::make_shared<const Error>(std::move(tooLarge))));
}

void HTTPRequest::deliverBody(ByteView bytes, const Bytes* inflated) {
    if (passesOnBodyPieces()) {
        passOnReceivedData(inflated ? *inflated : Bytes(bytes.begin(), bytes.end()));
        return;
    }
    if (!fileDownloadOutputStream_) openDownloadFiles();
    std::error_code failed = fileDownloadOutputStream_->write(bytes.data(), bytes.size());
    const std::string* failedPath = &temporaryFileDownloadPath_;
    if (!failed && inflated && inflatedFileDownloadOutputStream_) {
        failed = inflatedFileDownloadOutputStream_->write(inflated->data(), inflated->size());
        failedPath = &temporaryUncompressedDataDownloadPath_;
    }
    // A body the file did not take whole is no download: it fails at once, with why.
    if (failed) {
        const Error error = fileWriteError(*failedPath, failed);
        cancelLoad();
        failWithError(error);
    }
}

void HTTPRequest::openDownloadFiles() {
    bool append = false;
    if (temporaryFileDownloadPath_.empty()) {
        temporaryFileDownloadPath_ = newTemporaryPath();
    } else if (allowResumeForFileDownloads_ && sentRangeHeader_) {
        const auto range = responseHeaders_.find("Content-Range");
        if (range != responseHeaders_.end() && rangeStartsAt(range->second, partialDownloadSize_)) {
            append = true;
        } else {
            // The server sent the whole body again (or a range that does not continue the
            // file): start the file over.
            incrementDownloadSizeBy(-static_cast<int64_t>(partialDownloadSize_));
            partialDownloadSize_ = 0;
        }
    }
    fileDownloadOutputStream_ = std::make_unique<OutputFile>(temporaryFileDownloadPath_, append);
    if (isResponseCompressed() && !shouldWaitToInflateCompressedResponses_) {
        if (temporaryUncompressedDataDownloadPath_.empty()) temporaryUncompressedDataDownloadPath_ = newTemporaryPath();
        inflatedFileDownloadOutputStream_ = std::make_unique<OutputFile>(temporaryUncompressedDataDownloadPath_, append);
    }
}

std::optional<Error> HTTPRequest::finishDownloadFiles() {
    std::optional<Error> failure;
    if (fileDownloadOutputStream_)
        if (const std::error_code failed = fileDownloadOutputStream_->finish())
            failure = fileWriteError(temporaryFileDownloadPath_, failed);
    if (inflatedFileDownloadOutputStream_)
        if (const std::error_code failed = inflatedFileDownloadOutputStream_->finish(); failed && !failure)
            failure = fileWriteError(temporaryUncompressedDataDownloadPath_, failed);
    fileDownloadOutputStream_.reset();
    inflatedFileDownloadOutputStream_.reset();
    return failure;
}

std::optional<Error> HTTPRequest::moveDownloadedFile() {
    if (isResponseCompressed() && shouldWaitToInflateCompressedResponses_) {
        auto failure = DataDecompressor::uncompressDataFromFile(temporaryFileDownloadPath_, downloadDestinationPath_);
        removeTemporaryDownloadFile();
        return failure;
    }
    if (isResponseCompressed()) {
        const std::error_code ec = foundation::Files::move(temporaryUncompressedDataDownloadPath_, downloadDestinationPath_);
        if (ec) return moveError(temporaryUncompressedDataDownloadPath_, downloadDestinationPath_, ec);
        temporaryUncompressedDataDownloadPath_.clear();
        removeTemporaryDownloadFile();
        return std::nullopt;
    }
    return movePlainDownload();
}

std::optional<Error> HTTPRequest::movePlainDownload() {
    // The move replaces the old file, and only with the whole new one: a move that fails leaves
    // the old file as it was.
    const std::error_code ec = foundation::Files::move(temporaryFileDownloadPath_, downloadDestinationPath_);
    if (ec) return moveError(temporaryFileDownloadPath_, downloadDestinationPath_, ec);
    temporaryFileDownloadPath_.clear();
    return std::nullopt;
}

void HTTPRequest::handleStreamComplete() {
    statusTimer_.invalidate();
    downloadComplete_ = true;
    if (!haveResponseHeaders_) readResponseHeaders();
    std::optional<Error> fileError;
    {
        std::lock_guard progress(library().progressLock);
        lastBytesSent_ = totalBytesSent_;
        if (readStream_) totalBytesSent_ = readStream_->requestBytesWritten();
        complete_ = true;
        if (contentLength_ == 0) contentLength_ = totalBytesRead_;
        updateProgressIndicators();
        if (postBodyReadStream_) postBodyReadStream_->close();
        postBodyReadStream_.reset();
        dataDecompressor_.reset();
        // A redirect that keeps the method sends the body file again.
        if (didCreateTemporaryPostDataFile_ && authenticationNeeded_ == 0 && !needsRedirect_) {
            removeTemporaryUploadFile();
            removeTemporaryCompressedUploadFile();
        }
        // A body with nothing in it opened no file: it gets one as every body does, so that the
        // destination is replaced by a whole new file here too.
        if (!downloadDestinationPath_.empty() && !fileDownloadOutputStream_ && !needsRedirect_ &&
            authenticationNeeded_ == 0 && !isRefusedResume())
            openDownloadFiles();
        if (!temporaryFileDownloadPath_.empty()) {
            fileError = finishDownloadFiles();
            if (!fileError && isRefusedResume())
                fileError = finishRefusedResume();
            else if (!fileError && !(shouldRedirect_ && needsRedirect_ && allowResumeForFileDownloads_))
                fileError = moveDownloadedFile();
            // A download that failed leaves no file behind but the partial one a resume continues.
            if (fileError) {
                if (!allowResumeForFileDownloads_) removeTemporaryDownloadFile();
                removeTemporaryUncompressedDownloadFile();
            }
        }
        // A download that did not reach its file is not kept as the answer either.
        if (downloadCache_ && !didUseCachedResponse_ && !fileError)
            downloadCache_->storeResponseForRequest(*this, secondsToCache_);
    }
    releaseConnection();
    if (authenticationNeeded_ == 0) destroyReadStream();
    if (!needsRedirect_ && authenticationNeeded_ == 0 && !didUseCachedResponse_) {
        if (!fileError) return requestFinished();
        failWithError(*fileError);
        markAsFinished();
    }
}

void HTTPRequest::handleStreamError() {
    const http::StreamError streamError = readStream_ ? readStream_->error() : http::StreamError{};
    auto underlying = errorFromStream(streamError);
    if (!error_) {
        const bool lostConnection =
            (streamError.domain == http::ErrorDomain::Posix &&
             (streamError.code == http::posix::kNotConnected || streamError.code == http::posix::kBrokenPipe)) ||
            (streamError.domain == http::ErrorDomain::Network && streamError.code == http::network::kConnectionLost);
        // Sending again is safe only when the failure can be blamed on a kept
        // connection the server had already closed, or when the method may be
        // repeated: a POST on a fresh connection may have been processed.
        const bool mayResend = (readStream_ && readStream_->isConnectionReused()) || isIdempotent(requestMethod_);
        if (lostConnection && mayResend && retryUsingNewConnection()) return;
        std::string message = "A connection failure occurred";
        if (streamError.domain == http::ErrorDomain::OSStatus && streamError.code >= -9818 && streamError.code <= -9800)
            message += ": SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong date)";
        cancelLoad();
        failWithError(requestError(HTTPRequestErrorKind::ConnectionFailure, message, underlying));
    } else {
        cancelLoad();
    }
    checkRequestStatus();
}

bool HTTPRequest::retryUsingNewConnection() {
    if (retryCount_ != 0) return false;
    willRetryRequest_ = true;
    cancelLoad();
    willRetryRequest_ = false;
    dropConnectionRecord();
    ++retryCount_;
    startRequest();
    return true;
}

void HTTPRequest::dropConnectionRecord() {
    std::lock_guard lock(library().connectionLock);
    if (!connectionInfo_) return;
    connectionInfo_->request.reset();
    auto& pool = library().pool;
    pool.erase(std::remove(pool.begin(), pool.end(), connectionInfo_), pool.end());
    connectionInfo_.reset();
}

void HTTPRequest::cancelLoad() {
    destroyReadStream();
    if (postBodyReadStream_) postBodyReadStream_->close();
    postBodyReadStream_.reset();
    // "Not complete" means the body did not arrive whole: a failure marks the
    // request complete before it cleans up, and must still drop partial data.
    if (rawResponseData_) {
        if (!downloadComplete_) rawResponseData_.reset();
    } else if (!temporaryFileDownloadPath_.empty()) {
        fileDownloadOutputStream_.reset();
        inflatedFileDownloadOutputStream_.reset();
        if (!downloadComplete_) {
            if (!allowResumeForFileDownloads_) removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    if (authenticationNeeded_ == 0 && !willRetryRequest_ && didCreateTemporaryPostDataFile_) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        didCreateTemporaryPostDataFile_ = false;
    }
}

void HTTPRequest::releaseConnection() {
    std::lock_guard lock(library().connectionLock);
    if (!connectionCanBeReused_) unscheduleReadStream();
    if (connectionInfo_) {
        connectionInfo_->request.reset();
        connectionInfo_->expires = now() + persistentConnectionTimeoutSeconds_;
    }
}

void HTTPRequest::destroyReadStream() {
    if (!readStream_) return;
    unscheduleReadStream();
    // A reusable connection's stream stays open for the next request.
    if (!connectionCanBeReused_) readStream_->close();
    readStream_.reset();
}

void HTTPRequest::scheduleReadStream() {
    if (!readStream_ || readStreamIsScheduled_) return;
    {
        auto& lib = library();
        std::lock_guard lock(lib.connectionLock);
        ++lib.runningRequestCount;
        if (lib.updateIndicator) showNetworkActivityIndicator();
    }
    lastActivityTime_ = now();
    readStream_->scheduleInRunLoop(runLoop_ ? *runLoop_ : foundation::RunLoop::current(), runLoopMode_);
    readStreamIsScheduled_ = true;
}

void HTTPRequest::unscheduleReadStream() {
    if (!readStream_ || !readStreamIsScheduled_) return;
    {
        auto& lib = library();
        std::lock_guard lock(lib.connectionLock);
        --lib.runningRequestCount;
        if (lib.updateIndicator && lib.runningRequestCount == 0 && foundation::RunLoop::hasMain()) hideNetworkActivityIndicatorAfterDelay();
    }
    readStream_->unscheduleFromRunLoop();
    readStreamIsScheduled_ = false;
}

bool HTTPRequest::removeTemporaryFile(std::string& path) {
    if (path.empty()) return true;
    auto failure = removeFileAtPath(path);
    if (failure) failWithError(*failure);
    path.clear();
    return !failure;
}

bool HTTPRequest::removeTemporaryDownloadFile() { return removeTemporaryFile(temporaryFileDownloadPath_); }
bool HTTPRequest::removeTemporaryUncompressedDownloadFile() { return removeTemporaryFile(temporaryUncompressedDataDownloadPath_); }
bool HTTPRequest::removeTemporaryUploadFile() { return removeTemporaryFile(postBodyFilePath_); }
bool HTTPRequest::removeTemporaryCompressedUploadFile() { return removeTemporaryFile(compressedPostBodyFilePath_); }

void HTTPRequest::performThrottling() {
    if (!readStream_) return;
    auto& meter = BandwidthMeter::shared();
    meter.measureBandwidthUsage();
    if (meter.isBandwidthThrottled()) {
        auto wake = meter.throttleWakeUpTime();
        if (wake && *wake > now()) {
            if (readStreamIsScheduled_) unscheduleReadStream();
        } else if (!readStreamIsScheduled_) {
            scheduleReadStream();
        }
        return;
    }
    if (!readStreamIsScheduled_) scheduleReadStream();
}

}  // namespace net
