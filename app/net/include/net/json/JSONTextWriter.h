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

    // The text being written (the .cpp has it).
    class Output;

private:
    bool appendValue(const foundation::Value& value, Output& out);
    bool appendArray(const foundation::ValueArray& items, Output& out);
    bool appendDictionary(const foundation::ValueDictionary& members, Output& out);
    void appendIndent(Output& out) const;

    bool sortKeys_ = false;
    bool humanReadable_ = false;
};

}  // namespace net
