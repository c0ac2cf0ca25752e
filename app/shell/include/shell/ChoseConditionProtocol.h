// How a screen that picks a search condition (the date search) hands it to the screen that opened
// it, when the two live in different folders: the opener makes the picker through the router and
// sets itself as the picker's delegate.
#pragma once

#include <memory>
#include <string>

namespace shell {

// The receiver of a picked condition: a text and its kind (2 = a "yyyy-MM-dd" date).
class ChoseConditionProtocol {
public:
    virtual ~ChoseConditionProtocol() = default;
    virtual void choseSearchCondition(const std::string& condition, int type) = 0;
};

// A screen that picks a condition. It holds its delegate weakly: a delegate that is gone hears
// nothing.
class ConditionPicker {
public:
    virtual ~ConditionPicker() = default;
    virtual void setDelegate(std::weak_ptr<ChoseConditionProtocol> delegate) = 0;
};

}  // namespace shell
