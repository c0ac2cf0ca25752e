// Writes values as JSON text: the request data of every content-server call and the stored user
// record. Compact by default; humanReadable adds line breaks and two-space indents, sortKeys
// writes members in ascending key order instead of their insertion order.
#pragma once

#include <optional>
#include <string>

#include "foundation/Value.h"
#include "net/json/JSONCoderBase.h"

namespace net {

class JSONTextWriter : public JSONCoderBase {
public:
    bool sortKeys() const { return sortKeys_; }
    void setSortKeys(bool sortKeys) { sortKeys_ = sortKeys; }
    bool humanReadable() const { return humanReadable_; }
    void setHumanReadable(bool humanReadable) { humanReadable_ = humanReadable; }

    // A dictionary or an array; any other value is error 4.
    std::optional<std::string> stringWithObject(const foundation::Value& value);
    // Any value.
    std::optional<std::string> stringWithFragment(const foundation::Value& value);

private:
    bool appendValue(const foundation::Value& value, std::string& out);
    bool appendArray(const foundation::ValueArray& items, std::string& out);
    bool appendDictionary(const foundation::ValueDictionary& members, std::string& out);
    void appendIndent(std::string& out) const;

    bool sortKeys_ = false;
    bool humanReadable_ = false;
    std::string buffer_;
};

}  // namespace net
