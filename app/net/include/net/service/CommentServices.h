// Comment calls: the list of a resource's comments, adding, changing, deleting and praising one.
// Each service is one shared instance; its request methods take the finish method, the caller
// and the data, cancel the call in flight and start the new one (see BaseNetWorkService).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <foundation/Value.h>

#include "net/service/BaseNetWorkService.h"

namespace net {

// Lists one page of a resource's comments.
class CommentNetWorkService final : public SharedService<CommentNetWorkService, BaseNetWorkService> {
public:
    static CommentNetWorkService& sharedCommentNetWorkService() { return sharedInstance(); }
    // Call 953 with the caller's {"id", "pageno", "pagesize"}.
    void requestList(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<CommentNetWorkService, BaseNetWorkService>;
    CommentNetWorkService() = default;
};

// Adds the user's comment to a resource.
class AddCommentNetWorkService final : public SharedService<AddCommentNetWorkService, BaseNetWorkService> {
public:
    static AddCommentNetWorkService& sharedAddCommentNetWorkService() { return sharedInstance(); }
    // Call 954 with the caller's {"id", "content"}.
    void requestComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<AddCommentNetWorkService, BaseNetWorkService>;
    AddCommentNetWorkService() = default;
};

// Changes the user's comment.
class ModifyCommentNetworkService final : public SharedService<ModifyCommentNetworkService, BaseNetWorkService> {
public:
    static ModifyCommentNetworkService& sharedModifyCommentNetworkService() { return sharedInstance(); }
    // Call 955 with the caller's {"cmid", "content"}.
    void requestModifyComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<ModifyCommentNetworkService, BaseNetWorkService>;
    ModifyCommentNetworkService() = default;
};

// Deletes the user's comment.
class DeleteCommentNetWorkService final : public SharedService<DeleteCommentNetWorkService, BaseNetWorkService> {
public:
    static DeleteCommentNetWorkService& sharedDeleteCommentNetWorkService() { return sharedInstance(); }
    // Call 956 with the caller's {"cmid"}.
    void requestDeleteComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<DeleteCommentNetWorkService, BaseNetWorkService>;
    DeleteCommentNetWorkService() = default;
};

// Praises a comment.
class PraiseCommentNetWorkService final : public SharedService<PraiseCommentNetWorkService, BaseNetWorkService> {
public:
    static PraiseCommentNetWorkService& sharedPraiseCommentNetWorkService() { return sharedInstance(); }
    // Call 957 with the caller's {"cmid", "up"}.
    void requestPraiseComment(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<PraiseCommentNetWorkService, BaseNetWorkService>;
    PraiseCommentNetWorkService() = default;
};

}  // namespace net
