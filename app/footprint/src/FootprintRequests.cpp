/*
 * Builds the request bodies for the footprint searches and for a person's places and résumé, each
 * a dictionary of string values.
 */
#include "footprint/FootprintRequests.h"

namespace footprint {
namespace {

// Every search request names this same column.
constexpr const char* kFootprintColumn = "4";

}  // namespace

foundation::Value firstSearchRequest() {
    return foundation::Value::dictionary(
        {{"columns", kFootprintColumn}, {"keyword", ""}, {"octime", ""}, {"etime", ""}});
}

foundation::Value searchRequest(const std::string& condition, int type) {
    // Any type other than the title or date condition searches by "addr"; set then overwrites the
    // chosen key's empty default.
    const char* key = type == kTitleCondition ? "keyword" : type == kDateCondition ? "octime" : "addr";
    foundation::Value request = foundation::Value::dictionary(
        {{"columns", kFootprintColumn}, {"keyword", ""}, {"octime", ""}, {"etime", ""}, {"addr", ""}});
    request.set(key, condition);
    return request;
}

foundation::Value personPlacesRequest(const std::string& personId) {
    return foundation::Value::dictionary({{"columnId", personId}, {"flag", "1"}});
}

foundation::Value wordResumeRequest(const std::string& personId) {
    return foundation::Value::dictionary({{"columnId", personId}, {"pageSize", "40"}, {"pageNo", "1"}});
}

}  // namespace footprint
