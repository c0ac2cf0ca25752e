// What the JSON parser, the writer and their facade share: the error trace and the depth limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/Error.h"

namespace net {

// Error domain of the JSON parser and writer.
inline constexpr char kJSONErrorDomain[] = "com.miravel.json";

enum JSONErrorCode {
    kJSONUnsupportedType = 1,
    kJSONNumber = 2,
    kJSONParse = 3,
    kJSONFragment = 4,
    kJSONControlCharacter = 5,
    kJSONUnicode = 6,
    kJSONDepth = 7,
    kJSONEscape = 8,
    kJSONTrailingComma = 9,
    kJSONTrailingGarbage = 10,
    kJSONEndOfInput = 11,
    kJSONInput = 12,
};

class JSONCoderBase {
public:
    static constexpr uint64_t kDefaultMaxDepth = 512;

    // The errors of the last operation, innermost first; each holds the one before it as its
    // underlying error. Empty after a success.
    const std::vector<Error>& errorTrace() const { return errorTrace_; }
    void addErrorWithCode(int code, std::string description);
    void clearErrorTrace() { errorTrace_.clear(); }

    // Nesting limit of parsing and writing; 0 means none.
    uint64_t maxDepth() const { return maxDepth_; }
    void setMaxDepth(uint64_t maxDepth) { maxDepth_ = maxDepth; }

protected:
    // Raises the depth; false (with the depth error) when that passes the limit.
    bool enterNesting() {
        ++depth_;
        return maxDepth_ == 0 || depth_ <= maxDepth_ || nestedTooDeep();
    }
    void leaveNesting() { --depth_; }

    // Adds the depth error; false.
    bool nestedTooDeep();

    std::vector<Error> errorTrace_;
    uint64_t depth_ = 0;
    uint64_t maxDepth_ = kDefaultMaxDepth;
};

}  // namespace net
