// What the sanitizers must not report in a sanitized build of any of our programs. Every program
// that links foundation takes these (its CMake file makes the linker keep them).
//
// Leaks: fontconfig, Pango and Cairo keep their font caches until the process ends and never free
// them, and SDL's X11 and D-Bus libraries keep their connections' state.
//
// Races, in Debian libraries built without the thread checker, whose own synchronisation it cannot
// see: Pango hands fontconfig's start-up to a thread of its own ("[pango] FcInit") that reads what
// the first text measurement is setting up; cpp-httplib (the test servers' HTTP library) guards its
// function-local statics (the patterns it reads Range headers with) by a flag it reads on a fast
// path, so two server threads meeting the first ranged request look like a race on the pattern;
// Mesa's software rasteriser (llvmpipe, in swrast_dri.so) hands frames between its own threads.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libharfbuzz.so\n"
           "leak:libSDL2\nleak:libX11.so\nleak:libdbus-1.so\nleak:libxcb.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\nrace:libglib-2.0.so\nrace:libcpp-httplib.so\n"
           "race:swrast_dri.so\n";
}
