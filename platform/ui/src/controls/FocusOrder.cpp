/*
 * Gathers text inputs for Tab focus movement: it walks a view tree depth first, keeps the
 * TextInput views that a predicate accepts, and sorts them by their position in the window.
 * tabOrder searches the screen holding the focused view and keeps any input shown in a window.
 * reachableTextInputs searches the whole window and also requires that a hit test at the input's
 * visible center land in that input.
 */
#include "controls/FocusOrder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "ui/Keyboard.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Neither it nor anything holding it is hidden or transparent.
bool isShownInWindow(const View& view) {
    if (!view.window()) return false;
    // An alpha below 0.01 counts as transparent, on the view itself or on any superview.
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    return true;
}

void collectTextInputs(View& root, const std::function<bool(const View&)>& keep, std::vector<View*>& found) {
    if (dynamic_cast<TextInput*>(&root) && keep(root)) found.push_back(&root);
    for (const auto& sub : root.subviews()) collectTextInputs(*sub, keep, found);
}

// Rows first, each left to right: inputs whose tops fall in the same whole point share a row.
void sortInReadingOrder(std::vector<View*>& inputs) {
    const auto place = [](const View* v) {
        const Rect r = v->convertRectTo(v->bounds(), nullptr);
        // Flooring the top makes inputs at y 10.2 and 10.8 share a row and be ordered by x;
        // stable_sort keeps tree order for exact ties.
        return std::pair{std::floor(r.y), r.x};
    };
    std::stable_sort(inputs.begin(), inputs.end(), [&](const View* a, const View* b) { return place(a) < place(b); });
}

View& screenHolding(View& view) {
    View* top = &view;
    for (View* v = &view; v; v = v->superview()) {
        top = v;
        // Stops at the first view whose next responder is a view controller; when there is none,
        // the root of the tree is returned.
        if (dynamic_cast<const ViewController*>(v->nextResponder())) break;
    }
    return *top;
}

}  // namespace

std::vector<View*> tabOrder(View& focused) {
    std::vector<View*> inputs;
    collectTextInputs(screenHolding(focused), isShownInWindow, inputs);
    sortInReadingOrder(inputs);
    return inputs;
}

std::vector<View*> reachableTextInputs(Window& window) {
    const auto reachable = [&](const View& input) {
        if (!isShownInWindow(input)) return false;
        const Rect inWindow = input.convertRectTo(input.bounds(), nullptr).intersection(window.bounds());
        if (inWindow.isEmpty()) return false;
        const View* hit = window.hitTest(inWindow.center(), nullptr);
        return hit && hit->isDescendantOfView(&input);
    };
    std::vector<View*> inputs;
    collectTextInputs(window, reachable, inputs);
    sortInReadingOrder(inputs);
    return inputs;
}

}  // namespace ui
