/*
 * Keeps the error trace: each new error links to a copy of the one before, so the newest error
 * carries the whole chain.
 */
#include "net/json/JSONCoderBase.h"

#include <memory>

namespace net {

void JSONCoderBase::addErrorWithCode(int code, std::string description) {
    std::shared_ptr<const Error> previous;
    if (!errorTrace_.empty()) previous = std::make_shared<const Error>(errorTrace_.back());
    errorTrace_.push_back(Error{kJSONErrorDomain, code, std::move(description), {}, std::move(previous)});
}

bool JSONCoderBase::nestedTooDeep() {
    // Always returns false, so a failing check can return this call directly.
    addErrorWithCode(kJSONDepth, "Nested too deep");
    return false;
}

}  // namespace net
