// Model objects that the mind-map mapper builds by class name and fills by property name. The
// mapper knows nothing of the concrete models: it asks the registry for an object of a class and
// hands it member values and built sub-objects under the names its property map gives.
#pragma once

#include <foundation/Value.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace knowledgemap {

// Main thread only. A name that is no property, or a value of another kind than the property
// holds, is ignored: the mapper must never fail on what a document carries.
class ModelObject {
public:
    virtual ~ModelObject() = default;
    // Key-value setting: the property `key` takes `value` as parsed. A null value clears it.
    virtual void setValueForKey(std::string_view key, const foundation::Value& value) = 0;
    // Calls the adder method named `selector` (as the property map spells it, "setTextToChildren:")
    // with `argument`, which it may keep; an unknown selector or an argument of the wrong class
    // does nothing.
    virtual void performAdder(std::string_view selector, std::shared_ptr<ModelObject> argument) {
        (void)selector, (void)argument;
    }
};

// Classes by name. Main thread only.
class ModelRegistry {
public:
    using Factory = std::function<std::shared_ptr<ModelObject>()>;

    // The registry of the knowledge-map models ("KMap", "Children", "Text", "Font").
    static const ModelRegistry& knowledgeMapModels();

    void registerClass(std::string name, Factory factory);
    // A new object of the class, or null for a name nobody registered.
    std::shared_ptr<ModelObject> make(std::string_view name) const;
    // The factory of the class, or null for a name nobody registered: for callers that build
    // many objects of one class.
    const Factory* factoryOf(std::string_view name) const;

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace knowledgemap
