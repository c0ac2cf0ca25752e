// Sending a numbered call and reading its reply.
#include "net/service/BaseNetWorkService.h"

#include <foundation/Log.h>

namespace net {

// Cancels the previous request, builds a JSON request from the call's path template and the data,
// and starts it with the delegate and finish method. The call's own timeout is applied only when
// it has one.
void BaseNetWorkService::sendCall(const ContentCall& call, FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                  const foundation::Value& data) {
    cancelRequest();
    auto request = JsonRequest::initWithPath(call.pathTemplate, data);
    if (call.timeOutSeconds) request->setTimeOutSeconds(*call.timeOutSeconds);
    startAsynchronousRequest(std::move(request), std::move(delegate), std::move(finish));
}

// Accepts a dictionary whose "status" is an integer-valued number not stored as a double. For
// example, 0 passes, but 1.0 held as a double fails.
bool BaseNetWorkService::isStatusReply(const foundation::Value& reply) {
    const foundation::Value& status = reply["status"];
    if (!reply.isDictionary() || !status.isNumber()) return false;
    return status.kind() != foundation::Value::Kind::Double && status.decimalValue().isInteger();
}

std::optional<foundation::Value> BaseNetWorkService::replyOf(HTTPRequest& request) {
    // Read on the request thread as the response came (sendCall holds only JSON requests).
    auto* json = dynamic_cast<JsonRequest*>(&request);
    // A request of any other type, or one with no reply to take, yields no reply.
    std::optional<foundation::Value> reply = json ? json->takeReply() : std::nullopt;
    if (!reply || !isStatusReply(*reply)) {
        // The HTTP status code is logged to help tell a server error from a malformed body.
        foundation::log::warning("content call reply is not a status object (HTTP ", request.responseStatusCode(), ")");
        return std::nullopt;
    }
    return reply;
}

}  // namespace net
