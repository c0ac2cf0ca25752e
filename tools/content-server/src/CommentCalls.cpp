// Calls about comments: list with the user's own comment and its review state, add, change,
// delete, and praise once per user.
#include "Calls.h"

namespace content_server {
namespace {

// The public list row carries no "auditInfo"; only the caller's own comment gets its review note.
Json commentRow(const Comment& comment) {
    return {{"cmid", comment.cmid},       {"content", comment.content}, {"userName", comment.userName},
            {"time", comment.time},       {"state", comment.state},     {"upnum", comment.upnum}};
}

Json ownCommentRecord(const std::optional<Comment>& comment) {
    // With no own comment, a placeholder with cmid 0 is returned, so "mycmt" is present in every
    // successful list reply.
    if (!comment) return {{"cmid", 0}, {"content", ""}, {"state", 0}, {"auditInfo", ""}};
    return {{"cmid", comment->cmid},
            {"content", comment->content},
            {"state", comment->state},
            {"auditInfo", comment->auditInfo}};
}

Json changeReply(CommentChange change) {
    switch (change) {
    case CommentChange::Done: return {{"status", kStatusOk}, {"message", "操作成功"}};
    case CommentChange::Missing: return refusal(kStatusRefused, "评论不存在");
    case CommentChange::NotOwner: return refusal(kStatusNotOwner, "只能修改自己的评论");
    case CommentChange::Failed: return storeFailure();
    }
    // Reached only for a value outside the listed cases, which is answered as a missing comment.
    return refusal(kStatusRefused, "评论不存在");
}

}  // namespace

Json Calls::commentList(const Json& data, const std::string& token) const {
    const std::optional<User> user = userOf(token);
    if (!user) return refusal(kStatusLoginNeeded, "请登录");
    // A missing "id" becomes 0 and is refused unless the catalogue holds a resource with id 0.
    const int64_t resourceId = intField(data, "id").value_or(0);
    if (!catalogue_.resource(resourceId)) return refusal(kStatusRefused, "资源不存在");
    const PageRequest page = pageRequestOf(data);
    int64_t total = 0;
    // The store returns only the rows of the page, at offset (page - 1) * size, and sets total to
    // the count of all matching comments. With page 2, size 20 and total 45, the check 40 < 45
    // makes nextpage 1; with a total of 40 it is 0.
    const std::vector<Comment> rows =
        store_.comments(resourceId, user->id, static_cast<int>((page.page - 1) * page.size),
                        static_cast<int>(page.size), total);
    Json list = Json::array();
    for (const Comment& comment : rows) list.push_back(commentRow(comment));
    return {{"status", kStatusOk},
            {"nextpage", page.page * page.size < total ? 1 : 0},
            {"cmts", std::move(list)},
            {"mycmt", ownCommentRecord(store_.latestOwnComment(resourceId, user->id))}};
}

Json Calls::addComment(const Json& data, const std::string& token) const {
    const std::optional<User> user = userOf(token);
    if (!user) return refusal(kStatusLoginNeeded, "请登录");
    const int64_t resourceId = intField(data, "id").value_or(0);
    if (!catalogue_.resource(resourceId)) return refusal(kStatusRefused, "资源不存在");
    const std::string content = textField(data, "content");
    if (content.empty()) return refusal(kStatusRefused, "评论内容不能为空");
    const int64_t cmid = store_.addComment(resourceId, user->id, content, now_());
    // A cmid of 0 from the store means nothing was written.
    if (cmid == 0) return storeFailure();
    return {{"status", kStatusOk}, {"message", "评论成功，等待审核"}, {"cmid", cmid}};
}

Json Calls::modifyComment(const Json& data, const std::string& token) const {
    const std::optional<User> user = userOf(token);
    if (!user) return refusal(kStatusLoginNeeded, "请登录");
    const std::string content = textField(data, "content");
    if (content.empty()) return refusal(kStatusRefused, "评论内容不能为空");
    // The content is checked before the store looks up the comment, so empty content is refused
    // even for a missing comment or one owned by someone else. Existence and ownership are left to
    // the store's answer.
    return changeReply(store_.modifyComment(intField(data, "cmid").value_or(0), user->id, content));
}

Json Calls::deleteComment(const Json& data, const std::string& token) const {
    const std::optional<User> user = userOf(token);
    if (!user) return refusal(kStatusLoginNeeded, "请登录");
    return changeReply(store_.deleteComment(intField(data, "cmid").value_or(0), user->id));
}

Json Calls::praiseComment(const Json& data, const std::string& token) const {
    const std::optional<User> user = userOf(token);
    if (!user) return refusal(kStatusLoginNeeded, "请登录");
    // Missing breaks out of the switch so that it shares the trailing refusal with any value not
    // listed.
    switch (store_.praiseComment(intField(data, "cmid").value_or(0), user->id)) {
    case PraiseOutcome::Done: return {{"status", kStatusOk}, {"message", "点赞成功"}};
    case PraiseOutcome::Repeated: return refusal(kStatusRepeatedPraise, "不能重复点赞");
    case PraiseOutcome::Failed: return storeFailure();
    case PraiseOutcome::Missing: break;
    }
    return refusal(kStatusRefused, "评论不存在");
}

}  // namespace content_server
