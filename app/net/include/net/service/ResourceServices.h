// Resource calls: the column menu, resource lists, search, praise, related resources and people.
// Each service is one shared instance; its request methods take the finish method, the caller
// and the data, cancel the call in flight and start the new one (see BaseNetWorkService).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <foundation/Value.h>

#include "net/service/BaseNetWorkService.h"

namespace net {

// Fetches the resource type list of the list filter.
class FirstScrollNetWorkService final : public SharedService<FirstScrollNetWorkService, BaseNetWorkService> {
public:
    static FirstScrollNetWorkService& sharedFirstScrollNetWorkService() { return sharedInstance(); }
    // Call 975 with the caller's data (the home screen passes none).
    void requestFirstScroll(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& requestData);

private:
    friend class SharedService<FirstScrollNetWorkService, BaseNetWorkService>;
    FirstScrollNetWorkService() = default;
};

// Fetches the dates that have resources.
class ResourceOctimeService final : public SharedService<ResourceOctimeService, BaseNetWorkService> {
public:
    static ResourceOctimeService& sharedResourceOctimeService() { return sharedInstance(); }
    // Call 978 with the caller's {"columns", "year"}.
    void requestResourceOctime(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& requestData);

private:
    friend class SharedService<ResourceOctimeService, BaseNetWorkService>;
    ResourceOctimeService() = default;
};

// Fetches the column menu of the home screen.
class IndexMenuNetWorkService final : public SharedService<IndexMenuNetWorkService, BaseNetWorkService> {
public:
    static IndexMenuNetWorkService& sharedIndexMenuNetWorkService() { return sharedInstance(); }
    // Call 979: {"systype": "16"}.
    void requestMenu(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate);

private:
    friend class SharedService<IndexMenuNetWorkService, BaseNetWorkService>;
    IndexMenuNetWorkService() = default;
};

// Lists one page of a column's resources.
class MenuResoursesQueryNetWorkService final : public SharedService<MenuResoursesQueryNetWorkService, BaseNetWorkService> {
public:
    static MenuResoursesQueryNetWorkService& sharedMenuResoursesQueryNetWorkService() { return sharedInstance(); }
    // Call 980: {"columnid": menuId, "pageNo": page, "pageSize": "20"}, plus "timeStamp" (seconds
    // since 1970) when the user default "treeMenu<menuId>" is 1 (a column with a tree menu).
    void requestMenuResourse(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, int32_t menuId, int32_t page);

private:
    friend class SharedService<MenuResoursesQueryNetWorkService, BaseNetWorkService>;
    MenuResoursesQueryNetWorkService() = default;
};

// Praises a resource.
class PraiseNetWorkService final : public SharedService<PraiseNetWorkService, BaseNetWorkService> {
public:
    static PraiseNetWorkService& sharedPraiseNetWorkService() { return sharedInstance(); }
    // Call 981: {"id": praiseId}.
    void requestPraise(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, int32_t praiseId);

private:
    friend class SharedService<PraiseNetWorkService, BaseNetWorkService>;
    PraiseNetWorkService() = default;
};

// Lists resources related to one resource.
class InterrelatedNetWorkService final : public SharedService<InterrelatedNetWorkService, BaseNetWorkService> {
public:
    static InterrelatedNetWorkService& sharedInterrelatedNetWorkService() { return sharedInstance(); }
    // Call 983 with the caller's {"pageNo", "pageSize", "id", "type"}.
    void requestInterrelated(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<InterrelatedNetWorkService, BaseNetWorkService>;
    InterrelatedNetWorkService() = default;
};

// Searches resources.
class SearchNetWorkService final : public SharedService<SearchNetWorkService, BaseNetWorkService> {
public:
    static SearchNetWorkService& sharedSearchNetWorkService() { return sharedInstance(); }
    // Call 984 with the caller's data; the page travels inside it as "pageNO", so `page`
    // is not used.
    void requestMenuResourse(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& searchData, int32_t page);

private:
    friend class SharedService<SearchNetWorkService, BaseNetWorkService>;
    SearchNetWorkService() = default;
};

// Lists people related to a resource.
class PnterrelatedPresonNetWorkService final : public SharedService<PnterrelatedPresonNetWorkService, BaseNetWorkService> {
public:
    static PnterrelatedPresonNetWorkService& sharedPnterrelatedPresonNetWorkService() { return sharedInstance(); }
    // Call 993 with the caller's {"type", "id", "pageNo", "pageSize"}.
    void requestPeople(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<PnterrelatedPresonNetWorkService, BaseNetWorkService>;
    PnterrelatedPresonNetWorkService() = default;
};

// Lists one page of the resources under a tree-menu node.
class TreeMenuNetWorkService final : public SharedService<TreeMenuNetWorkService, BaseNetWorkService> {
public:
    static TreeMenuNetWorkService& sharedTreeMenuNetWorkService() { return sharedInstance(); }
    // Call 994: {"columnId": treeMenuId, "id": dataId, "pageNo": pageNo, "pageSize": "20"}.
    void requestTreeMenuListResource(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, int32_t treeMenuId, int32_t dataId, int32_t pageNo);

private:
    friend class SharedService<TreeMenuNetWorkService, BaseNetWorkService>;
    TreeMenuNetWorkService() = default;
};

}  // namespace net
