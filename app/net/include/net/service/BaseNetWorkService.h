// The base of the per-call JSON services: builds a JsonRequest for one numbered call, starts
// it and hands the parsed reply to the caller's finish method.
#pragma once

#include <memory>
#include <optional>

#include <foundation/Value.h>

#include "net/service/ContentCalls.h"
#include "net/service/JsonRequest.h"
#include "net/service/RequestingService.h"

namespace net {

// A reply reaches the finish method when it is a JSON object with an integer "status", whatever
// that status is; anything else (an error page, an empty or non-JSON body, text that is not
// UTF-8) takes the failure path, so a broken reply is never read as status 0. The HTTP status
// code is not examined.
class BaseNetWorkService : public RequestingService {
public:
    std::shared_ptr<JsonRequest> request() const { return std::static_pointer_cast<JsonRequest>(heldRequest()); }

    // True for a JSON object whose "status" is an integer number.
    static bool isStatusReply(const foundation::Value& reply);

protected:
    // The common steps of a call: cancel the request in flight, build the new one for `data`
    // (none gives the missing-data text), set the call's time-out and start it.
    void sendCall(const ContentCall& call, FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                  const foundation::Value& data);

private:
    std::optional<foundation::Value> replyOf(HTTPRequest& request) override;
};

}  // namespace net
