/*
 * Lets the application register its own font files and draw with their families. addFontFile scans
 * a file with fontconfig, adds it to the application's font set, records each face's family in a
 * process-wide set, and has Pango's font map reread the configuration; drawingFamilies then names
 * a recorded family ahead of drawingFamily's list.
 */
#include "ui/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <set>

namespace ui {
namespace {

// Families added from the application's own font files. Main thread.
std::set<std::string>& addedFamilies() {
    static std::set<std::string> families;
    return families;
}

}  // namespace

Font Font::named(const std::string& name, double pointSize) {
    // Boldness comes only from the name: "Sans Bold" is bold, "Sans bold" is not, as the search is
    // case-sensitive.
    return Font(name, pointSize, name.find("Bold") != std::string::npos);
}

std::string Font::drawingFamilies() const {
    // A recorded family goes first, e.g. "Foo" gives "Foo," followed by drawingFamily().
    if (addedFamilies().contains(name_)) return name_ + "," + drawingFamily();
    return drawingFamily();
}

bool Font::addFontFile(const std::string& path) {
    FcFontSet* faces = FcFontSetCreate();
    const bool read = FcFileScan(faces, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue);
    bool added = false;
    if (read && faces->nfont > 0 && FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) {
        for (int i = 0; i < faces->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(faces->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                addedFamilies().insert(reinterpret_cast<const char*>(family));
        }
        // Pango keeps what fontconfig offered when its font map was made.
        if (PangoFontMap* map = pango_cairo_font_map_get_default(); PANGO_IS_FC_FONT_MAP(map))
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
        added = true;
    }
    FcFontSetDestroy(faces);
    return added;
}

}  // namespace ui
