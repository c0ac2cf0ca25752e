// Comment calls: the caller's data goes out unchanged.
#include "net/service/CommentServices.h"

namespace net {

using foundation::Value;

// Each request here hands sendCall its own call id together with the finish method, the delegate
// and the caller's data; nothing is added or checked, so the data must already carry the fields
// that call expects.
void CommentNetWorkService::requestList(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                        const Value& data) {
    sendCall(calls::kCommentList, std::move(finish), std::move(delegate), data);
}

void AddCommentNetWorkService::requestComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                              const Value& data) {
    sendCall(calls::kAddComment, std::move(finish), std::move(delegate), data);
}

void ModifyCommentNetworkService::requestModifyComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                       const Value& data) {
    sendCall(calls::kModifyComment, std::move(finish), std::move(delegate), data);
}

// Delete, modify, add and praise differ only in the call id passed on; the payload shape is
// entirely the caller's.
void DeleteCommentNetWorkService::requestDeleteComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                       const Value& data) {
    sendCall(calls::kDeleteComment, std::move(finish), std::move(delegate), data);
}

void PraiseCommentNetWorkService::requestPraiseComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                       const Value& data) {
    sendCall(calls::kPraiseComment, std::move(finish), std::move(delegate), data);
}

}  // namespace net
