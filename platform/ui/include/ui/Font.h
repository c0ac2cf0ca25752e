// Fonts by name and size. Every family maps to the one CJK font the system
// ships (WenQuanYi Micro Hei), so a screen looks and measures the same on
// every machine; the name only decides the weight.
#pragma once

#include <string>

namespace ui {

class Font {
public:
    Font() : Font("", 17, false) {}
    static Font systemFont(double pointSize) { return Font("", pointSize, false); }
    static Font boldSystemFont(double pointSize) { return Font("", pointSize, true); }
    // Any name is accepted ("HelveticaNeue", "Helvetica-Light", "icomoon" ...);
    // names containing "Bold" give the bold weight.
    static Font named(const std::string& name, double pointSize);

    const std::string& name() const { return name_; }
    double pointSize() const { return pointSize_; }
    bool isBold() const { return bold_; }
    Font withSize(double pointSize) const { return Font(name_, pointSize, bold_); }

    // The family every font is drawn with.
    static const char* drawingFamily() { return "WenQuanYi Micro Hei"; }

    friend bool operator==(const Font&, const Font&) = default;

private:
    Font(std::string name, double size, bool bold) : name_(std::move(name)), pointSize_(size), bold_(bold) {}
    std::string name_;
    double pointSize_;
    bool bold_;
};

}  // namespace ui
