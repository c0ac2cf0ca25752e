// A parser and a writer behind one object, sharing the depth limit and writer options.
// On failure its own trace becomes a copy of the worker's and the worker's last error is handed
// out through the error argument, when one is given.
#pragma once

#include "net/json/JSONTextParser.h"
#include "net/json/JSONTextWriter.h"

namespace net {

class JSONCoder : public JSONCoderBase {
public:
    uint64_t maxDepth() const { return jsonParser_.maxDepth(); }
    void setMaxDepth(uint64_t maxDepth);
    bool humanReadable() const { return jsonWriter_.humanReadable(); }
    void setHumanReadable(bool humanReadable) { jsonWriter_.setHumanReadable(humanReadable); }
    bool sortKeys() const { return jsonWriter_.sortKeys(); }
    void setSortKeys(bool sortKeys) { jsonWriter_.setSortKeys(sortKeys); }

    std::optional<std::string> stringWithObject(const foundation::Value& value);
    std::optional<std::string> stringWithFragment(const foundation::Value& value, Error* error);
    std::optional<std::string> stringWithObject(const foundation::Value& value, Error* error);
    std::optional<std::string> stringWithObject(const foundation::Value& value, bool allowScalar, Error* error);

    std::optional<foundation::Value> objectWithString(std::optional<std::string_view> text);
    std::optional<foundation::Value> fragmentWithString(std::optional<std::string_view> text, Error* error);
    std::optional<foundation::Value> objectWithString(std::optional<std::string_view> text, Error* error);
    std::optional<foundation::Value> objectWithString(std::optional<std::string_view> text, bool allowScalar,
                                                      Error* error);

private:
    template <class T>
    std::optional<T> finish(std::optional<T> result, const JSONCoderBase& worker, Error* error);

    JSONTextParser jsonParser_;
    JSONTextWriter jsonWriter_;
};

// Conveniences for one-off use; the worker and its trace are discarded, failure gives nothing.
// A dictionary or array parsed from the text.
std::optional<foundation::Value> JSONValue(std::optional<std::string_view> text);
// Any JSON value parsed from the text.
std::optional<foundation::Value> JSONFragmentValue(std::optional<std::string_view> text);
// A dictionary or array written as compact JSON.
std::optional<std::string> JSONRepresentation(const foundation::Value& value);
// Any value written as compact JSON.
std::optional<std::string> JSONFragment(const foundation::Value& value);

}  // namespace net
