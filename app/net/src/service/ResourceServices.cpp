// Resource calls.
#include "net/service/ResourceServices.h"

#include <foundation/Date.h>
#include <foundation/Log.h>
#include <foundation/UserDefaults.h>

#include "net/service/CommUtils.h"

namespace net {

using foundation::Value;

void FirstScrollNetWorkService::requestFirstScroll(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                   const Value& requestData) {
    sendCall(calls::kFirstScroll, std::move(finish), std::move(delegate), requestData);
}

void ResourceOctimeService::requestResourceOctime(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                  const Value& requestData) {
    sendCall(calls::kResourceOctime, std::move(finish), std::move(delegate), requestData);
}

// The menu call takes no caller data: its body is always the fixed dictionary with systype set to
// the string "16".
void IndexMenuNetWorkService::requestMenu(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate) {
    sendCall(calls::kIndexMenu, std::move(finish), std::move(delegate), Value::dictionary({{"systype", "16"}}));
}

void MenuResoursesQueryNetWorkService::requestMenuResourse(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                           int32_t menuId, int32_t page) {
    foundation::log::debug("menuId:", menuId);
    // Drops any request this service still holds, clearing its delegates first, so a reply for an
    // earlier page or column cannot reach the delegate after this one is asked for; with nothing
    // held it does nothing.
    cancelRequest();
    // Example: menuId 7 and page 2 send {"columnid":7,"pageNo":2,"pageSize":"20"}, with the page
    // size as a string while the other two are numbers; a stored treeMenu7 of 1 adds timeStamp to
    // that same dictionary.
    Value data = Value::dictionary({{"columnid", menuId}, {"pageNo", page}, {"pageSize", "20"}});
    // The resource list marks columns with a tree menu; their lists are asked with a time stamp.
    if (CommUtils::userDefaults().integerForKey("treeMenu" + std::to_string(menuId)) == 1)
        data.set("timeStamp", foundation::Date::now(CommUtils::clock()).secondsSince1970());
    sendCall(calls::kMenuResources, std::move(finish), std::move(delegate), data);
}

void PraiseNetWorkService::requestPraise(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                         int32_t praiseId) {
    sendCall(calls::kPraise, std::move(finish), std::move(delegate), Value::dictionary({{"id", praiseId}}));
}

void InterrelatedNetWorkService::requestInterrelated(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                     const Value& data) {
    sendCall(calls::kInterrelated, std::move(finish), std::move(delegate), data);
}

// Unlike the menu list above, the search neither cancels first nor builds a body: searchData goes
// out as given.
void SearchNetWorkService::requestMenuResourse(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                               const Value& searchData, int32_t /*page: sent inside the data*/) {
    sendCall(calls::kSearch, std::move(finish), std::move(delegate), searchData);
}

void PnterrelatedPresonNetWorkService::requestPeople(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                     const Value& data) {
    sendCall(calls::kInterrelatedPeople, std::move(finish), std::move(delegate), data);
}

void TreeMenuNetWorkService::requestTreeMenuListResource(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                         int32_t treeMenuId, int32_t dataId, int32_t pageNo) {
    // The column key is spelled columnId here but columnid in the menu list call, and each goes
    // out as written; this call also adds no time stamp, whatever the treeMenu setting holds.
    sendCall(calls::kTreeMenuResources, std::move(finish), std::move(delegate),
             Value::dictionary({{"columnId", treeMenuId}, {"id", dataId}, {"pageNo", pageNo}, {"pageSize", "20"}}));
}

}  // namespace net
