/*
 * Front end over one JSONTextParser and one JSONTextWriter. Each call hands the work to one of
 * them. On failure it copies that worker's error trace into its own and reports the newest entry
 * through the optional Error pointer. The free functions at the end use a temporary parser or
 * writer and report no error detail.
 */
#include "net/json/JSONCoder.h"

namespace net {

// The limit is set on the coder and on both workers, so it holds in either direction.
void JSONCoder::setMaxDepth(uint64_t maxDepth) {
    JSONCoderBase::setMaxDepth(maxDepth);
    jsonParser_.setMaxDepth(maxDepth);
    jsonWriter_.setMaxDepth(maxDepth);
}

// A success leaves errorTrace_ as an earlier failure left it. *error is written only on failure
// with a non-empty trace. For the parser, that last entry is the outermost container's message,
// with the earlier ones chained under it.
template <class T>
std::optional<T> JSONCoder::finish(std::optional<T> result, const JSONCoderBase& worker, Error* error) {
    if (result) return result;
    errorTrace_ = worker.errorTrace();
    if (error && !errorTrace_.empty()) *error = errorTrace_.back();
    return std::nullopt;
}

std::optional<std::string> JSONCoder::stringWithObject(const foundation::Value& value) {
    return stringWithObject(value, false, nullptr);
}

std::optional<std::string> JSONCoder::stringWithFragment(const foundation::Value& value, Error* error) {
    return stringWithObject(value, true, error);
}

std::optional<std::string> JSONCoder::stringWithObject(const foundation::Value& value, Error* error) {
    return stringWithObject(value, false, error);
}

// allowScalar selects the fragment writer, which also accepts a top-level string, number, boolean
// or null.
std::optional<std::string> JSONCoder::stringWithObject(const foundation::Value& value, bool allowScalar,
                                                       Error* error) {
    auto text = allowScalar ? jsonWriter_.stringWithFragment(value) : jsonWriter_.stringWithObject(value);
    return finish(std::move(text), jsonWriter_, error);
}

std::optional<foundation::Value> JSONCoder::objectWithString(std::optional<std::string_view> text) {
    return objectWithString(text, false, nullptr);
}

std::optional<foundation::Value> JSONCoder::fragmentWithString(std::optional<std::string_view> text, Error* error) {
    return objectWithString(text, true, error);
}

std::optional<foundation::Value> JSONCoder::objectWithString(std::optional<std::string_view> text, Error* error) {
    return objectWithString(text, false, error);
}

// Without allowScalar, a top-level scalar fails with kJSONFragment; absent text fails with
// kJSONInput on either path.
std::optional<foundation::Value> JSONCoder::objectWithString(std::optional<std::string_view> text, bool allowScalar,
                                                             Error* error) {
    auto value = allowScalar ? jsonParser_.fragmentWithString(text) : jsonParser_.objectWithString(text);
    return finish(std::move(value), jsonParser_, error);
}

std::optional<foundation::Value> JSONValue(std::optional<std::string_view> text) {
    return JSONTextParser().objectWithString(text);
}

std::optional<foundation::Value> JSONFragmentValue(std::optional<std::string_view> text) {
    return JSONTextParser().fragmentWithString(text);
}

std::optional<std::string> JSONRepresentation(const foundation::Value& value) {
    return JSONTextWriter().stringWithObject(value);
}

std::optional<std::string> JSONFragment(const foundation::Value& value) {
    return JSONTextWriter().stringWithFragment(value);
}

}  // namespace net
