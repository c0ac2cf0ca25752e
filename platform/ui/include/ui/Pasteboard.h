// The general pasteboard: where copied and cut text goes and pasted text comes from.
#pragma once

#include <functional>
#include <string>

namespace ui {

// Main thread only. Holds its text in the process until a host hands it the desktop's clipboard
// (the window host does while it lives), so headless runs and tests copy and paste among
// themselves.
class Pasteboard {
public:
    // Reads and writes the text somewhere else (the desktop's clipboard).
    struct Store {
        std::function<std::string()> read;
        std::function<void(const std::string&)> write;
    };

    static Pasteboard& general();

    std::string string() const;
    void setString(const std::string& text);

    // Empty functions: the process's own text again.
    void setStore(Store store) { store_ = std::move(store); }

private:
    std::string text_;
    Store store_;
};

}  // namespace ui
