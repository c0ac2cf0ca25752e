// Fonts by name and size. Every family maps to the one CJK font the system
// ships (WenQuanYi Micro Hei), so a screen looks and measures the same on
// every machine; the name only decides the weight. The exception is a family
// the application adds from its own font file (its icon font): a font of that
// name draws with it first.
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

    // The family every font is drawn with, unless its name is a family added below.
    static const char* drawingFamily() { return "WenQuanYi Micro Hei"; }
    // The families this font draws with, in order (a Pango family list).
    std::string drawingFamilies() const;
    // Makes the faces of a font file drawable under their family names; false when the file
    // cannot be read as a font. Main thread, before text of those families is laid out.
    static bool addFontFile(const std::string& path);

    friend bool operator==(const Font&, const Font&) = default;

private:
    Font(std::string name, double size, bool bold) : name_(std::move(name)), pointSize_(size), bold_(bold) {}
    std::string name_;
    double pointSize_;
    bool bold_;
};

}  // namespace ui
