// The process log: one line per message on stderr, with a level. Secrets
// handed in as Secret never reach the output.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace foundation::log {

enum class Level { Debug, Info, Warning, Error };

std::string_view levelName(Level level);

// Holds a token, password hash or key on its way into a message; it prints
// as "<redacted>". reveal() is for the code that must send the value.
class Secret {
public:
    explicit Secret(std::string value) : value_(std::move(value)) {}
    const std::string& reveal() const { return value_; }

private:
    std::string value_;
};

std::ostream& operator<<(std::ostream& out, const Secret& secret);

// Replaces the value of every "token" query parameter, and everything from a
// "json=" parameter to the end, with "<redacted>", so a logged request names
// its call but neither its token nor a password hash inside its data. Text
// without a query comes back unchanged.
std::string redactedUrl(std::string_view url);

// Receives each line (without the newline) instead of stderr, from any
// thread; calls are serialised. Returns the sink that was in place (empty
// for stderr).
using Sink = std::function<void(Level, std::string_view line)>;
Sink setSink(Sink sink);

// Messages below this level are dropped (default Debug).
void setMinimumLevel(Level level);

// Writes one line; line breaks inside the message are shown as "\n" so one
// message is always one line.
void write(Level level, std::string_view message);

// Joins the arguments with operator<< into one message.
template <typename... Parts>
void message(Level level, const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    write(level, text.str());
}

template <typename... Parts> void debug(const Parts&... parts) { message(Level::Debug, parts...); }
template <typename... Parts> void info(const Parts&... parts) { message(Level::Info, parts...); }
template <typename... Parts> void warning(const Parts&... parts) { message(Level::Warning, parts...); }
template <typename... Parts> void error(const Parts&... parts) { message(Level::Error, parts...); }

}  // namespace foundation::log
