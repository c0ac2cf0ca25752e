/*
 * Tests the log's output format and redaction through a capturing sink. Each test makes a
 * CapturedLog, logs through the free functions, then compares the recorded "level message"
 * strings. Secrets print as "<redacted>". Control characters are escaped so a message stays on one
 * line. Messages below the minimum level are dropped. redactedUrl hides the values of the token
 * and json query parameters.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <vector>

namespace foundation::log {
namespace {

// Captures the log for one test and restores the previous sink.
class CapturedLog {
public:
    CapturedLog() {
        // setSink returns the sink it replaces, kept so the destructor can put it back.
        previous_ = setSink([this](Level level, std::string_view line) {
            lines_.push_back(std::string(levelName(level)) + " " + std::string(line));
        });
    }
    ~CapturedLog() {
        setSink(std::move(previous_));
        // Resets the level to Debug so a test that raised it leaves no filter behind for the next
        // test.
        setMinimumLevel(Level::Debug);
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    Sink previous_;
    std::vector<std::string> lines_;
};

TEST(Log, NeverPrintsASecret) {
    CapturedLog log;
    const Secret token("7k3p9q2w");
    info("logintoken:", token);
    error("login failed for ", Secret("bob-hash"), " after ", 3, " tries");
    ASSERT_EQ(log.lines().size(), 2u);
    // The Secret's content never reaches a line, while reveal() still returns it to code that
    // asks.
    EXPECT_EQ(log.lines()[0], "info logintoken:<redacted>");
    EXPECT_EQ(log.lines()[1], "error login failed for <redacted> after 3 tries");
    EXPECT_EQ(token.reveal(), "7k3p9q2w");
}

TEST(Log, KeepsOneMessageOnOneLineAndHonoursTheLevel) {
    CapturedLog log;
    setMinimumLevel(Level::Warning);
    debug("dropped");
    info("dropped");
    warning("two\nlines\r");
    ASSERT_EQ(log.lines().size(), 1u);
    // The newline and carriage return arrive as backslash escapes. debug and info, below Warning,
    // left no line.
    EXPECT_EQ(log.lines()[0], "warning two\\nlines\\r");
}

TEST(Log, RedactsTokenAndJsonOfRequestUrls) {
    struct Case { const char* url; const char* want; };
    const Case cases[] = {
        {"http://h/mobile.json?call=990&token=abc&json={%22password%22:%22e10a%22}",
         "http://h/mobile.json?call=990&token=<redacted>&json=<redacted>"},
        // Raw "&" and "=" inside the JSON text stay hidden.
        {"http://h/m.json?call=954&token=t&json={%22content%22:%22a&token=x&pwd=y%22}",
         "http://h/m.json?call=954&token=<redacted>&json=<redacted>"},
        {"http://h/m.json?call=902&&token=abc&json=(null)", "http://h/m.json?call=902&&token=<redacted>&json=<redacted>"},
        {"http://h/page.xml", "http://h/page.xml"},
        {"http://h/p?tokens=1&a=b", "http://h/p?tokens=1&a=b"},
    };
    // Only values of parameters named exactly token and json are replaced. "tokens" is left as is,
    // a doubled "&" is kept, and a URL without a query comes back unchanged.
    for (const auto& c : cases) EXPECT_EQ(redactedUrl(c.url), c.want);
}

}  // namespace
}  // namespace foundation::log
