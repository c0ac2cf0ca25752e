// What the sanitizers must not report in a sanitized build of any of our programs, and how they must
// run. Every program that links foundation or the stand-in servers' library takes these (the
// sanitizer_defaults library makes the linker keep them: the runtimes' own empty defaults are weak
// and would win over a weak list of ours).
//
// Leaks: fontconfig, Pango and Cairo keep their font caches until the process ends and never free
// them, and SDL's X11 and D-Bus libraries keep their connections' state.
//
// Races, in Debian libraries built without the thread checker, whose own synchronisation it cannot
// see: Pango hands fontconfig's start-up to a thread of its own ("[pango] FcInit") that reads what
// the first text measurement is setting up; cpp-httplib (the test servers' HTTP library) guards its
// function-local statics (the patterns it reads Range headers with) by a flag it reads on a fast
// path, so two server threads meeting the first ranged request look like a race on the pattern;
// Mesa's software rasteriser (llvmpipe, in swrast_dri.so) hands frames between its own threads;
// Cairo keeps the contexts, saved states and patterns it freed in lock-free pools of its own,
// which the web view's drawing worker and the main thread both take from.
// The copies and fills that Mesa's driver and the LLVM it compiles shaders with make through the C
// library are not tracked either (called_from_lib): the checker cannot see the driver's own loads
// and stores anyway, and tracking its frame copies took a quarter of the GL tests' time.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libharfbuzz.so\n"
           "leak:libSDL2\nleak:libX11.so\nleak:libdbus-1.so\nleak:libxcb.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\nrace:libglib-2.0.so\nrace:libcpp-httplib.so\n"
           "race:swrast_dri.so\ncalled_from_lib:swrast_dri.so\ncalled_from_lib:libLLVM\nrace:libcairo.so\n";
}

// The leak check at exit must not guess at the layout of a loaded library's thread-local block. With
// this glibc the block is plain malloc memory; when it happens to start 16 bytes into a page, the
// checker takes the allocator's own chunk header in front of it for an old glibc's {size, start}
// header and scans from that small, unmapped "start", which kills its tracer ("Tracer caught signal
// 11", a fatal LeakSanitizer error) after every test passed. The GL tests load Mesa's driver, whose
// blocks the main thread makes at a spot that depends on timing. Nothing is lost: on this glibc the
// guess gives every other block a size of 0, so the check never scanned them; they stay reachable
// through glibc's own pointers, which it scans with each thread's static TLS.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
