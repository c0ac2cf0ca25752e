// JSON parser on arbitrary bytes: never crashes, and whatever parses writes back to text that
// parses to an equal value. The parsed containers are then edited as a caller would (members
// removed, added and replaced, items appended), in copies: every member stays found by its key
// on the way, and the parsed value, whose texts and members its copies share, stays as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "net/json/JSONCoder.h"

namespace {

using foundation::Value;
using foundation::ValueDictionary;

// Each key once, and each member found by its own key.
void checkLookups(const ValueDictionary& members) {
    std::unordered_set<std::string> seen;
    for (const auto& [key, value] : members) {
        if (!seen.insert(key).second) std::abort();
        if (members.find(key) != &value) std::abort();
    }
    if (seen.size() != members.size()) std::abort();
}

void editCopy(const Value& value) {
    Value copy = value;
    if (ValueDictionary* members = copy.mutableMembers()) {
        checkLookups(*members);
        const size_t size = members->size();
        if (size > 0) {
            const std::string first = members->begin()->first;
            if (!members->remove(first) || members->contains(first) || members->size() != size - 1) std::abort();
            checkLookups(*members);
            members->set(first, Value(int64_t{7}));   // back, now last
            if (members->size() != size || !(*members->find(first) == Value(int64_t{7}))) std::abort();
        }
        const bool had = members->contains("edited");
        members->set("edited", Value(true));
        if (members->size() != size + (had ? 0 : 1) || !members->find("edited")->isBool()) std::abort();
        checkLookups(*members);
    } else if (copy.isArray()) {
        const size_t size = copy.size();
        copy.append(Value("edited"));
        if (copy.size() != size + 1 || copy[size].stringView() != "edited") std::abort();
    }
}

// The containers of the value, down to a few levels and a bounded count (an input is mostly small).
void editAll(const Value& value, int depth, int& budget) {
    if (depth > 8 || budget <= 0) return;
    if (!value.isArray() && !value.isDictionary()) return;
    --budget;
    editCopy(value);
    if (value.isArray()) {
        for (size_t i = 0; i < value.size(); ++i) editAll(value[i], depth + 1, budget);
    } else {
        for (const auto& [key, member] : value.members()) editAll(member, depth + 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    net::JSONTextParser parser;
    auto value = parser.fragmentWithString(text);
    if (!value) return 0;

    net::JSONTextWriter writer;
    writer.setMaxDepth(0);
    writer.setSortKeys(size % 2 == 0);
    writer.setHumanReadable(size % 3 == 0);
    auto written = writer.stringWithFragment(*value);
    if (!written) std::abort();
    parser.setMaxDepth(0);
    auto again = parser.fragmentWithString(*written);
    if (!again) std::abort();
    if (!writer.sortKeys() && !(*again == *value)) std::abort();

    int budget = 64;
    editAll(*value, 0, budget);
    if (writer.stringWithFragment(*value) != written) std::abort();
    return 0;
}
