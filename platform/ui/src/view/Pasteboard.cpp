/*
 * Gives one shared pasteboard that reads and writes through the store's hooks when they are set,
 * and otherwise through an in-memory string.
 */
#include "ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

std::string Pasteboard::string() const { return store_.read ? store_.read() : text_; }

void Pasteboard::setString(const std::string& text) {
    if (store_.write) return store_.write(text);
    text_ = text;
}

}  // namespace ui
