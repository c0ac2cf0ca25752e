#include "ui/Font.h"

namespace ui {

Font Font::named(const std::string& name, double pointSize) {
    return Font(name, pointSize, name.find("Bold") != std::string::npos);
}

}  // namespace ui
