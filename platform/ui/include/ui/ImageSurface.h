// Image surfaces for the pictures the program draws and decodes.
#pragma once

#include <cairo.h>

namespace ui {

// A cleared image surface, as cairo_image_surface_create makes one (an error surface when it
// cannot: check cairo_surface_status), whose pixels are taken without calloc and cleared here.
// The allocator the program ships with clears a large calloc by giving its pages back to the
// system and faulting them in again as they are drawn: a system call and a page fault a page
// for every screen, tile or picture made. Taken otherwise, they are the pages the picture
// before freed, still resident, and clearing them costs a small part of that.
cairo_surface_t* newImageSurface(cairo_format_t format, int width, int height);

}  // namespace ui
