// The blocks a request calls on the main thread.
#pragma once

#include "net/request/HTTPRequest.h"

namespace net {

struct HTTPRequest::Blocks {
    Block started, completion, failure, redirected, authenticationNeeded, proxyAuthenticationNeeded;
    HeadersBlock headersReceived;
    ProgressBlock bytesReceived, bytesSent;
    SizeBlock downloadSizeIncremented, uploadSizeIncremented;
    DataBlock dataReceived;
};

}  // namespace net
