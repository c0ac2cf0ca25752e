// The inherited properties an element's style gives, as its children look them up. litehtml
// looks an inherited property up by walking from the element to the nearest ancestor that
// sets it, for every property of every element and every word, so a word's style costs as much
// as it lies deep. An element remembers what it answered once the page's style is whole.
#pragma once

#include <cstring>
#include <vector>

namespace ui::web {

class InheritedStyle {
public:
    // The value of `name` (null when nothing around sets it): remembered, or `lookUp()`.
    template <class LookUp>
    const char* find(const char* name, const LookUp& lookUp) {
        // litehtml names a property by a literal, so its name mostly comes at the address it came
        // at before; the text is still compared, an address once used for another name may return.
        for (const Value& known : values_)
            if (known.address == name && std::strcmp(known.name, name) == 0) return known.value;
        const char* const kept = keptName(name);
        for (const Value& known : values_)
            if (known.name == kept) return known.value;
        const char* value = lookUp();
        values_.push_back({name, kept, value});
        return value;
    }
    void forget() { values_.clear(); }

private:
    // Every element of a page remembers a value of each of a few dozen names: the names are kept
    // once for the thread, not with each value (a page's elements held more of them than of
    // their own style).
    static const char* keptName(const char* name);

    struct Value {
        const char* address;   // of the name, as asked; compared only
        const char* name;      // as kept
        const char* value;
    };
    std::vector<Value> values_;
};

}  // namespace ui::web
