// Answers the numbered calls of "mobile.json" from the catalogue and the store.
#pragma once

#include "ApiQuery.h"
#include "Catalogue.h"
#include "Store.h"

#include <functional>

namespace content_server {

// Reply statuses beyond 0 (success): the "message" text explains each to the user.
enum ReplyStatus : int {
    kStatusOk = 0,
    kStatusLoginNeeded = 1,
    kStatusRefused = 2,        // bad input, unknown item, wrong password, a write the store could not make
    kStatusNotOwner = 3,
    kStatusAccountTaken = 5,
    kStatusRepeatedPraise = 16,
    kStatusBadJson = 98,
    kStatusUnknownCall = 99,
};

// Stateless apart from the store; safe to call from many request threads.
class Calls {
public:
    Calls(const Catalogue& catalogue, Store& store, std::function<int64_t()> now, int64_t tokenLifetimeSeconds);

    Json answer(const ApiQuery& query) const;

private:
    std::optional<User> userOf(const std::string& token) const;
    Json resourceRecord(const Resource& resource) const;

    // Catalogue calls.
    Json version(const Json& data) const;              // 902
    Json resourceTypes() const;                        // 975
    Json menu() const;                                 // 979
    Json columnResources(const Json& data) const;      // 980
    Json praiseResource(const Json& data) const;       // 981
    Json related(const Json& data) const;              // 983
    Json search(const Json& data) const;               // 984
    Json relatedPeople(const Json& data) const;        // 993
    Json treeNodeResources(const Json& data) const;    // 994
    // Footprint map.
    Json footprintDates(const Json& data) const;       // 978
    Json searchPlaces(const Json& data) const;         // 982
    Json travellerPlaces(const Json& data) const;      // 989
    Json textResume(const Json& data) const;           // 992
    // Accounts.
    Json changePassword(const Json& data, const std::string& token) const;   // 923
    Json findPassword(const Json& data) const;         // 924
    Json feedback(const Json& data) const;             // 928
    Json registerAccount(const Json& data) const;      // 929
    Json validateEmail(const Json& data) const;        // 983 with "email"
    Json login(const Json& data) const;                // 990
    // Comments.
    Json commentList(const Json& data, const std::string& token) const;      // 953
    Json addComment(const Json& data, const std::string& token) const;       // 954
    Json modifyComment(const Json& data, const std::string& token) const;    // 955
    Json deleteComment(const Json& data, const std::string& token) const;    // 956
    Json praiseComment(const Json& data, const std::string& token) const;    // 957

    const Catalogue& catalogue_;
    Store& store_;
    std::function<int64_t()> now_;
    int64_t tokenLifetimeSeconds_;
};

// {"status": status, "message": message}
Json refusal(int status, const std::string& message);
// The answer to a call whose write the store could not make (a full disk): nothing of it was
// kept, and the same call may succeed later.
Json storeFailure();

// Page number ("pageNo", "pageNO" or "pageno") and size ("pageSize"/"pagesize"), numbers or texts;
// page from 1, size 1..100, default 20.
struct PageRequest {
    int64_t page = 1;
    int64_t size = 20;
};
PageRequest pageRequestOf(const Json& data);

// Puts the rows of the requested page under `key` and sets "nextpage" (1 = more rows follow).
template <class Row, class ToJson>
void putPage(Json& reply, const char* key, const std::vector<Row>& rows, PageRequest page, ToJson toJson) {
    Json list = Json::array();
    const size_t first = static_cast<size_t>((page.page - 1) * page.size);
    for (size_t i = first; i < rows.size() && i < first + static_cast<size_t>(page.size); ++i)
        list.push_back(toJson(rows[i]));
    reply[key] = std::move(list);
    reply["nextpage"] = first + static_cast<size_t>(page.size) < rows.size() ? 1 : 0;
}

}  // namespace content_server
