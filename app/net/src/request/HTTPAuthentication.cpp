// Challenges read from an answer's head (RFC 7235 syntax: schemes with
// token68 or name=value parameters, several per field or field line) and the
// Basic header that answers them.
#include "net/request/HTTPAuthentication.h"

#include <http/Message.h>

#include <cctype>
#include <string_view>
#include <vector>

#include "net/codec/Bytes.h"
#include "net/request/RequestHelpers.h"

namespace net {

namespace {

// One challenge as read from a field: the scheme as it was written, and its realm parameter if one
// came with it. Every other parameter is read and then dropped.
struct Challenge {
    std::string scheme;
    std::optional<std::string> realm;
};

// The cast to unsigned char keeps negative char values out of std::isalnum, where they would be
// undefined behaviour.
bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Walks one field value; every read is bounded by the text.
class ChallengeReader {
public:
    explicit ChallengeReader(std::string_view text) : text_(text) {}

    // A token directly followed by '=' is a parameter of the last challenge; any other token
    // starts a new challenge. For example, `Basic realm="a b", Negotiate` gives Basic, whose realm
    // is "a b", and then Negotiate with no realm.
    std::vector<Challenge> read() {
        std::vector<Challenge> challenges;
        while (true) {
            skip(" \t,");
            if (at_ >= text_.size()) break;
            const std::string token = readToken();
            // readToken does not move on a character that is neither a separator nor a token
            // character, such as a leading '"'. Without this step the loop would never end.
            if (token.empty()) {
                ++at_;   // a stray character: step over it
                continue;
            }
            skip(" \t");
            // If no challenge has been read yet, a token before '=' is taken as a scheme. The '='
            // that follows is then stepped over as a stray character.
            if (peek() == '=' && !challenges.empty()) {
                // A parameter of the challenge before.
                ++at_;
                skip(" \t");
                const std::string value = peek() == '"' ? readQuoted() : readToken();
                // Only realm is kept, and a repeated realm replaces the earlier one. Any quoted or
                // token value of another parameter is consumed and thrown away.
                if (http::equalsIgnoringCase(token, "realm")) challenges.back().realm = value;
                continue;
            }
            challenges.push_back({token, std::nullopt});
            skipToken68();
        }
        return challenges;
    }

private:
    // Past the end it returns '\0', which matches none of the characters the callers test for, so
    // they need no bounds check of their own.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void skip(std::string_view chars) {
        while (at_ < text_.size() && chars.find(text_[at_]) != std::string_view::npos) ++at_;
    }
    std::string readToken() {
        const size_t start = at_;
        while (at_ < text_.size() && isTokenChar(text_[at_])) ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    std::string readQuoted() {
        std::string value;
        ++at_;   // the opening quote
        while (at_ < text_.size() && text_[at_] != '"') {
            // A backslash takes the next character literally, so `\"` adds a quote. A backslash
            // that is the last character of the text is kept as it is.
            if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
            value += text_[at_++];
        }
        // An unclosed quote takes the rest of the text as the value.
        if (at_ < text_.size()) ++at_;   // the closing quote
        return value;
    }
    // A token68 after a scheme ("Negotiate abc=="): a run that ends the
    // challenge. "realm=..." is left alone: it starts the parameters.
    void skipToken68() {
        // The run is consumed only if the end of the text or a comma follows it, after blanks. For
        // "Negotiate abc==", the run "abc==" reaches the end and is skipped. For "realm=x", the
        // scan stops at 'x', so at_ is left where it was.
        size_t end = at_;
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) ||
                                      std::string_view("-._~+/").find(text_[end]) != std::string_view::npos))
            ++end;
        if (end == at_) return;
        while (end < text_.size() && text_[end] == '=') ++end;
        size_t after = end;
        while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
        if (after == text_.size() || text_[after] == ',') at_ = after;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

// Challenges from every field line are pooled, and Basic is chosen if any challenge offers it;
// otherwise the first one is chosen. Without any challenge the result is null. A non-Basic choice
// still returns an object, marked SchemeUnsupported.
std::shared_ptr<HTTPAuthentication> HTTPAuthentication::fromResponse(const http::HeaderFields& headers,
                                                                     AuthenticationTarget target) {
    const char* field = target == AuthenticationTarget::Server ? "WWW-Authenticate" : "Proxy-Authenticate";
    std::vector<Challenge> challenges;
    for (const auto& value : headers.getAll(field)) {
        auto more = ChallengeReader(value).read();
        challenges.insert(challenges.end(), more.begin(), more.end());
    }
    if (challenges.empty()) return nullptr;
    // The pointer stays valid because challenges does not change after this point.
    const Challenge* chosen = &challenges.front();
    for (const auto& c : challenges)
        if (http::equalsIgnoringCase(c.scheme, kAuthenticationSchemeBasic)) {
            chosen = &c;
            break;
        }
    std::shared_ptr<HTTPAuthentication> made(new HTTPAuthentication);
    made->target_ = target;
    made->realm_ = chosen->realm;
    if (http::equalsIgnoringCase(chosen->scheme, kAuthenticationSchemeBasic)) {
        made->scheme_ = kAuthenticationSchemeBasic;
        return made;
    }
    // NTLM is stored under the library's own spelling. Any other scheme keeps the case it arrived
    // with.
    made->scheme_ = http::equalsIgnoringCase(chosen->scheme, kAuthenticationSchemeNTLM) ? kAuthenticationSchemeNTLM
                                                                                        : chosen->scheme;
    made->problem_ = AuthenticationProblem::SchemeUnsupported;
    made->problemDescription_ = "the " + made->scheme_ + " authentication scheme is not supported";
    return made;
}

// The copy keeps the challenge's target, scheme and realm. Only the problem and its description
// change, to the caller's reason.
std::shared_ptr<HTTPAuthentication> HTTPAuthentication::refused(const HTTPAuthentication& challenge, std::string reason) {
    std::shared_ptr<HTTPAuthentication> made(new HTTPAuthentication(challenge));
    made->problem_ = AuthenticationProblem::SchemeUnsupported;
    made->problemDescription_ = std::move(reason);
    return made;
}

// Only a Basic challenge with no problem writes a header. Otherwise it returns false and leaves
// the message as it was.
bool HTTPAuthentication::apply(const Credentials& credentials, http::RequestMessage& message) const {
    if (problem_ != AuthenticationProblem::None || scheme_ != kAuthenticationSchemeBasic) return false;
    message.headers().set(target_ == AuthenticationTarget::Server ? "Authorization" : "Proxy-Authorization",
                          basicHeaderValue(credentials.username, credentials.password));
    return true;
}

std::string HTTPAuthentication::basicHeaderValue(const std::string& username, const std::string& password) {
    // For username "a" and password "b", "a:b" encodes to "YTpi", which gives "Basic YTpi".
    return "Basic " + base64forData(bytesOf(username + ":" + password));
}

}  // namespace net
