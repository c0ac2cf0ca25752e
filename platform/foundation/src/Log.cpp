/*
 * Filters log lines by a process-wide minimum level, then hands them to a replaceable sink, or to
 * stderr when none is set. Messages are flattened to one line first; one mutex serialises sink
 * swaps and sink calls, so a sink is never replaced while it runs. redactedUrl and the Secret
 * stream operator keep credentials out of the text.
 */
#include "foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace foundation::log {
namespace {

// Function-local statics are built on first use, so logging works even during other statics'
// initialisation.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& currentSink() {
    static Sink sink;
    return sink;
}

// Atomic so setMinimumLevel and write need no lock for it; Debug by default, so every level
// passes.
std::atomic<Level> minimumLevel{Level::Debug};

// "a\nb" becomes the four characters a, backslash, n, b, so one message stays one line in the
// output.
std::string oneLine(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    for (const char c : message) {
        if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else line.push_back(c);
    }
    return line;
}

}  // namespace

std::string_view levelName(Level level) {
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, const Secret&) {
    return out << "<redacted>";
}

// "/p?token=abc&x=1" becomes "/p?token=<redacted>&x=1"; a parameter without '=' is kept as is,
// even when named token.
std::string redactedUrl(std::string_view url) {
    const auto question = url.find('?');
    if (question == std::string_view::npos) return std::string(url);

    std::string out(url.substr(0, question + 1));
    std::string_view rest = url.substr(question + 1);
    while (true) {
        const auto end = rest.find('&');
        const std::string_view parameter = rest.substr(0, end);
        const auto equals = parameter.find('=');
        const std::string_view key = parameter.substr(0, equals);
        if (equals != std::string_view::npos && key == "json") {
            // The JSON text may hold raw "&" and "=", so all that follows is
            // taken as part of it.
            out.append(key).append("=<redacted>");
            return out;
        }
        if (equals != std::string_view::npos && key == "token")
            out.append(key).append("=<redacted>");
        else
            out.append(parameter);
        if (end == std::string_view::npos) return out;
        out.push_back('&');
        rest.remove_prefix(end + 1);
    }
}

Sink setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    // The old sink is handed back so a caller can restore it later.
    return std::exchange(currentSink(), std::move(sink));
}

void setMinimumLevel(Level level) {
    minimumLevel.store(level);
}

void write(Level level, std::string_view message) {
    // Filtered before any copying or locking, so a dropped message costs only an atomic load.
    if (level < minimumLevel.load()) return;
    const std::string line = oneLine(message);
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        // The mutex is held during the call, so a sink must not log or call setSink itself.
        currentSink()(level, line);
        return;
    }
    std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(levelName(level).size()), levelName(level).data(),
                 line.c_str());
}

}  // namespace foundation::log
