// The request dictionaries of the footprint map's three calls; every value is a text.
#pragma once

#include <foundation/Value.h>

#include <string>

namespace footprint {

// Kinds of search condition: a date picked in the date search, the search panel's title and place
// radios (any kind but these two and the date searches the place).
inline constexpr int kDateCondition = 2;
inline constexpr int kTitleCondition = 3;
inline constexpr int kPlaceCondition = 4;

// 982 on opening in search mode: column "4", no keyword, date or end date.
foundation::Value firstSearchRequest();
// 982 for a condition: the text under "keyword" (title), "octime" (date) or "addr" (anything
// else), the other two and "etime" empty.
foundation::Value searchRequest(const std::string& condition, int type);
// 989: a person's places ("" on opening: the server's first person).
foundation::Value personPlacesRequest(const std::string& personId);
// 992: the first 40 rows of a person's text résumé.
foundation::Value wordResumeRequest(const std::string& personId);

}  // namespace footprint
