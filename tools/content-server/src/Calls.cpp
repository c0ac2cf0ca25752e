/*
 * Turns a parsed API query into a JSON reply: answer parses the json text, refuses anything that
 * is not an object, and dispatches on the call number to the member for that service. The services
 * read the catalogue for resources, columns and people, and the store for praise counts and
 * tokens. List replies go through putPage with page and size from pageRequestOf, and listed
 * resources pass through resourceRecord so their "up" count includes praises held in the store.
 */
#include "Calls.h"

#include <algorithm>
#include <cstdio>

namespace content_server {

// Refusals carry only status and message.
Json refusal(int status, const std::string& message) { return {{"status", status}, {"message", message}}; }

Json storeFailure() { return refusal(kStatusRefused, "服务器存储失败，请稍后再试"); }

// The first spelling present wins, in the order listed; page is held to 1..1000000 and size to
// 1..100, so pageSize 500 reads as 100 and pageNo 0 as 1. Missing keys leave the PageRequest
// defaults.
PageRequest pageRequestOf(const Json& data) {
    PageRequest request;
    for (const char* key : {"pageNo", "pageNO", "pageno"}) {
        if (const auto page = intField(data, key)) {
            request.page = std::clamp<int64_t>(*page, 1, 1000000);
            break;
        }
    }
    for (const char* key : {"pageSize", "pagesize"}) {
        if (const auto size = intField(data, key)) {
            request.size = std::clamp<int64_t>(*size, 1, 100);
            break;
        }
    }
    return request;
}

Calls::Calls(const Catalogue& catalogue, Store& store, std::function<int64_t()> now, int64_t tokenLifetimeSeconds)
    : catalogue_(catalogue), store_(store), now_(std::move(now)), tokenLifetimeSeconds_(tokenLifetimeSeconds) {}

Json Calls::answer(const ApiQuery& query) const {
    // Malformed text and JSON that is not an object, such as an array, are refused alike.
    const Json data = Json::parse(query.json, nullptr, false);
    if (!data.is_object()) return refusal(kStatusBadJson, "请求数据不是JSON对象");
    const std::string& token = query.token;
    switch (query.call) {
    case 902: return version(data);
    case 923: return changePassword(data, token);
    case 924: return findPassword(data);
    case 928: return feedback(data);
    case 929: return registerAccount(data);
    case 953: return commentList(data, token);
    case 954: return addComment(data, token);
    case 955: return modifyComment(data, token);
    case 956: return deleteComment(data, token);
    case 957: return praiseComment(data, token);
    case 975: return resourceTypes();
    case 978: return footprintDates(data);
    case 979: return menu();
    case 980: return columnResources(data);
    case 981: return praiseResource(data);
    case 982: return searchPlaces(data);
    // Only the presence of an "email" key decides which service answers.
    case 983: return data.contains("email") ? validateEmail(data) : related(data);   // one number, two services
    case 984: return search(data);
    case 989: return travellerPlaces(data);
    case 990: return login(data);
    case 992: return textResume(data);
    case 993: return relatedPeople(data);
    case 994: return treeNodeResources(data);
    default: return refusal(kStatusUnknownCall, "未知的调用 " + std::to_string(query.call));
    }
}

// Resolves the token through the store with the current time and the configured lifetime; an empty
// optional means no valid login.
std::optional<User> Calls::userOf(const std::string& token) const {
    return store_.userForToken(token, now_(), tokenLifetimeSeconds_);
}

Json Calls::resourceRecord(const Resource& resource) const {
    // The catalogue's "up" (0 when missing) plus the store's praise count: 12 given and 3 stored
    // read as 15.
    Json record = resource.record;
    const int64_t given = intField(record, "up").value_or(0);
    record["up"] = given + store_.resourcePraise(resource.id);
    return record;
}

namespace {

// The numbers of a dotted version ("1.10.0" -> 1, 10, 0); other characters are skipped.
std::vector<long> versionParts(const std::string& text) {
    // Starting with one part, text without dots, even empty text, gives one number; each part is
    // capped at 1000000000 to stay in range.
    std::vector<long> parts(1, 0);
    for (const char c : text) {
        if (c == '.') parts.push_back(0);
        else if (c >= '0' && c <= '9') parts.back() = std::min(parts.back() * 10 + (c - '0'), 1000000000L);
    }
    return parts;
}

// Compared number by number ("1.10.0" > "1.9.2"); missing parts count as 0.
bool isOlder(const std::string& version, const std::string& latest) {
    std::vector<long> a = versionParts(version), b = versionParts(latest);
    // Padded with zeros to equal length before the vector comparison, so "1.2" equals "1.2.0" and
    // an empty client version is older than any latest version with a nonzero part.
    a.resize(std::max(a.size(), b.size()), 0);
    b.resize(a.size(), 0);
    return a < b;
}

// An empty search text matches every record, so an absent filter passes.
bool contains(const Json& record, const char* key, const std::string& text) {
    return text.empty() || textField(record, key).find(text) != std::string::npos;
}

}  // namespace

Json Calls::version(const Json& data) const {
    const Json& latest = catalogue_.version();
    Json reply = {{"status", kStatusOk}};
    // Download info and address go only to older clients; an up-to-date one gets a bare status.
    if (isOlder(textField(data, "version"), textField(latest, "version"))) {
        reply["info"] = textField(latest, "info");
        reply["address"] = textField(latest, "address");
    }
    return reply;
}

Json Calls::resourceTypes() const { return {{"status", kStatusOk}, {"type", catalogue_.types()}}; }

Json Calls::menu() const {
    Json reply = catalogue_.menu();
    reply["status"] = kStatusOk;
    return reply;
}

namespace {

// The column's tree as the list screens read it: every node {"id", "pid", "name"} in one flat
// array, parents before their children (the tree panel nests them itself).
Json treeOf(const Column& column) {
    // Only id, pid and name are copied from each node, in stored order.
    Json flat = Json::array();
    for (const Json& node : column.tree) flat.push_back({{"id", node["id"]}, {"pid", node["pid"]}, {"name", node["name"]}});
    return {{"tree", std::move(flat)}};
}

}  // namespace

Json Calls::columnResources(const Json& data) const {
    const Column* column = catalogue_.column(intField(data, "columnid").value_or(0));
    if (!column) return refusal(kStatusRefused, "栏目不存在");
    Json reply = {{"status", kStatusOk}};
    putPage(reply, "resource", catalogue_.inColumn(column->id, std::nullopt), pageRequestOf(data),
            [this](const Resource* r) { return resourceRecord(*r); });
    if (column->hasTree()) reply["cxml"] = treeOf(*column);
    return reply;
}

Json Calls::treeNodeResources(const Json& data) const {
    // Here "id" names the column and "columnId" the node in its tree, 0 when absent.
    const Column* column = catalogue_.column(intField(data, "id").value_or(0));
    if (!column) return refusal(kStatusRefused, "栏目不存在");
    const int64_t node = intField(data, "columnId").value_or(0);
    Json reply = {{"status", kStatusOk}};
    putPage(reply, "resource", catalogue_.inColumn(column->id, node), pageRequestOf(data),
            [this](const Resource* r) { return resourceRecord(*r); });
    if (column->hasTree()) reply["cxml"] = treeOf(*column);
    return reply;
}

Json Calls::praiseResource(const Json& data) const {
    const Resource* resource = catalogue_.resource(intField(data, "id").value_or(0));
    if (!resource) return refusal(kStatusRefused, "资源不存在");
    if (!store_.praiseResource(resource->id)) return storeFailure();
    // Read back after the praise is stored, so the returned count includes it.
    return {{"status", kStatusOk}, {"up", resourceRecord(*resource)["up"]}};
}

Json Calls::related(const Json& data) const {
    const Resource* origin = catalogue_.resource(intField(data, "id").value_or(0));
    if (!origin) return refusal(kStatusRefused, "资源不存在");
    const int64_t type = intField(data, "type").value_or(0);
    // Related: the resources the data set names for it, else the other resources of its column,
    // most relevant first; a row's rank sets its rate.
    std::vector<const Resource*> candidates;
    for (const int64_t id : origin->related)
        if (const Resource* named = catalogue_.resource(id)) candidates.push_back(named);
    // The column fallback is taken only when the named list is empty; named ids missing from the
    // catalogue are skipped, which can leave no candidates.
    if (origin->related.empty()) candidates = catalogue_.inColumn(origin->column, std::nullopt);
    std::vector<std::pair<const Resource*, size_t>> ranked;
    // Rank is the position among kept candidates, so skipping the origin or other types leaves no
    // gaps; type 0 keeps every type.
    for (const Resource* candidate : candidates)
        if (candidate->id != origin->id && (type == 0 || candidate->type == type))
            ranked.emplace_back(candidate, ranked.size());
    // count is the total before paging.
    Json reply = {{"status", kStatusOk}, {"count", ranked.size()}};
    putPage(reply, "resource", ranked, pageRequestOf(data), [this](const auto& entry) {
        Json record = resourceRecord(*entry.first);
        char rate[16];
        // Falls 0.02 per rank from 0.98 and stops at 0.50: rank 0 gives "0.98", rank 10 "0.78",
        // rank 24 and beyond "0.50", sent as text.
        std::snprintf(rate, sizeof rate, "%.2f", std::max(0.5, 0.98 - 0.02 * static_cast<double>(entry.second)));
        record["rate"] = rate;
        record["coursewareId"] = entry.first->id;
        return record;
    });
    return reply;
}

Json Calls::search(const Json& data) const {
    const std::string keyword = textField(data, "keyword");
    const std::string title = textField(data, "title");
    const std::string author = textField(data, "author");
    const int64_t year = intField(data, "examineYear").value_or(0);
    const int64_t type = intField(data, "type").value_or(0);
    std::vector<const Resource*> rows;
    // Every filter must pass, 0 or empty meaning none; the year matches a "created" text starting
    // with its digits, and the keyword may sit in title, info or author. Rows keep catalogue
    // order.
    for (const Resource& resource : catalogue_.resources()) {
        const Json& r = resource.record;
        if (type != 0 && resource.type != type) continue;
        if (year != 0 && !textField(r, "created").starts_with(std::to_string(year))) continue;
        if (!contains(r, "title", title) || !contains(r, "author", author)) continue;
        if (!keyword.empty() && !contains(r, "title", keyword) && !contains(r, "info", keyword) &&
            !contains(r, "author", keyword))
            continue;
        rows.push_back(&resource);
    }
    Json reply = {{"status", kStatusOk}};
    putPage(reply, "resource", rows, pageRequestOf(data), [this](const Resource* r) { return resourceRecord(*r); });
    return reply;
}

Json Calls::relatedPeople(const Json& data) const {
    const Resource* origin = catalogue_.resource(intField(data, "id").value_or(0));
    if (!origin) return refusal(kStatusRefused, "资源不存在");
    std::vector<const Json*> rows;
    // Person ids missing from the catalogue are skipped, and count is taken after skipping.
    for (const int64_t id : origin->people)
        if (const Json* person = catalogue_.person(id)) rows.push_back(person);
    Json reply = {{"status", kStatusOk}, {"count", rows.size()}};
    putPage(reply, "resource", rows, pageRequestOf(data), [](const Json* person) { return *person; });
    return reply;
}

}  // namespace content_server
