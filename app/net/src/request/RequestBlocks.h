// The blocks a request calls on the main thread.
#pragma once

#include <mutex>
#include <utility>

#include "net/request/HTTPRequest.h"

namespace net {

struct HTTPRequest::Blocks {
    Block started, completion, failure, redirected, authenticationNeeded, proxyAuthenticationNeeded;
    HeadersBlock headersReceived;
    ProgressBlock bytesReceived, bytesSent;
    SizeBlock downloadSizeIncremented, uploadSizeIncremented;
    DataBlock dataReceived;
};

template <class B>
void HTTPRequest::setBlock(B Blocks::*which, B block) {
    {
        std::lock_guard lock(accessorLock_);
        std::swap((*blocks_).*which, block);
    }
    // The block replaced ends here, outside the lock: its captures may own anything.
}

template <class B>
bool HTTPRequest::hasBlock(B Blocks::*which) const {
    std::lock_guard lock(accessorLock_);
    return static_cast<bool>((*blocks_).*which);
}

}  // namespace net
