// What laying a page out may cost the web view's layout process, in its processor time: a share
// every page gets and a share for each megabyte it holds. An ordinary page costs about in
// proportion to its length, so a long chapter is laid out whole also on a machine whose other
// work slows every core; a page made to cost without end is small and runs out of its share soon.
// A page shown as plain lines gets the same shares: its plain layout costs a small part of them.
#pragma once

#include <cstddef>

namespace ui::web {

struct LayoutBudget {
    double baseSeconds = 2;
    // The costliest ordinary pages for their length, small bordered tables, took up to 4.7 s a
    // megabyte of a loaded machine (a contents page of links 2.9 s, a chapter 1.9 s): this leaves
    // every ordinary page up to the 4 MB a page holds more than twice its time to spare on a
    // machine busier still (4 MB of small tables took 9.5 s at rest, in 1.6 GB).
    double secondsPerMegabyte = 12;

    // What a page of `bytes` may take.
    double secondsFor(size_t bytes) const { return baseSeconds + secondsPerMegabyte * double(bytes) / (1 << 20); }

    // This build's: longer as a sanitizer makes the same work take.
    static LayoutBudget forThisBuild();
};

// The budget pages are laid out within from now on, as they are (their plain layout always has
// this build's); returns the one before. Tests give a short one, so that a hostile page runs out
// of it soon.
LayoutBudget setLayoutBudget(const LayoutBudget& budget);
const LayoutBudget& layoutBudget();

}  // namespace ui::web
