#include "controls/RightToLeft.h"

#include <fribidi.h>
#include <glib.h>

#include <cstddef>

namespace ui {

bool holdsRightToLeft(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const gunichar c = g_utf8_get_char_validated(text.data() + at, gssize(text.size() - at));
        if (c >= 0x110000) {   // ill-formed: a byte at a time
            ++at;
            continue;
        }
        const FriBidiCharType type = fribidi_get_bidi_type(c);
        if (FRIBIDI_IS_RTL(type) || FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type)) return true;
        at = size_t(g_utf8_next_char(text.data() + at) - text.data());
    }
    return false;
}

}  // namespace ui
