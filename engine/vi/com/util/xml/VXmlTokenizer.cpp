// Splits XML text into the reader's tokens.
#include "vi/com/util/xml/VXmlTokenizer.h"

#include "vi/vos/VMem.h"

namespace _tavin_vi {

namespace {

// Units 9 to 13 and the space count as white space; only '\n' advances the line count.
bool IsSpace(unsigned short c) { return (c >= 9 && c <= 13) || c == 32; }

bool IsNameChar(unsigned short c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

// Compares UTF-16 units with ASCII bytes. The text's terminator differs from any byte left in
// ascii, so matching stops there without reading past it.
bool StartsWith(const unsigned short* p, const char* ascii) {
    for (; *ascii; ++p, ++ascii)
        if (*p != static_cast<unsigned char>(*ascii)) return false;
    return true;
}

// Token text from units [from, to).
bool SetToken(VXmlTokenizer* t, int from, int to) {
    const int length = to - from;
    // Capacity starts at 10 and doubles until it exceeds the length by two; a 25-unit token grows
    // 10, 20, 40. On failure the old buffer stays and failed is set.
    if (length + 2 > t->tokenCapacity) {
        int capacity = t->tokenCapacity ? t->tokenCapacity : 10;
        while (length + 2 > capacity) capacity *= 2;
        auto* grown = static_cast<unsigned short*>(
            CVMem::Reallocate(t->token, uint32_t(capacity) * sizeof(unsigned short)));
        if (!grown) {
            t->failed = true;
            return false;
        }
        t->token = grown;
        t->tokenCapacity = capacity;
    }
    for (int i = 0; i < length; ++i) t->token[i] = t->text[from + i];
    t->token[length] = 0;
    t->tokenLength = length;
    return true;
}

VXmlTokenKind Emit(VXmlTokenizer* t, VXmlTokenKind kind, int from, int to) {
    // A failed copy reports the end, and failed makes every later call report it too.
    if (!SetToken(t, from, to)) return t->kind = VXmlToken_End;
    return t->kind = kind;
}

// Index of the first unit at or after from that begins close, or the end of the text.
int FindText(const VXmlTokenizer* t, int from, const char* close) {
    while (t->text[from] && !StartsWith(t->text + from, close)) ++from;
    return from;
}

int CloseLength(const char* close) {
    int n = 0;
    while (close[n]) ++n;
    return n;
}

// skip steps over the opener: 4 for "<!--", 2 for "<!". For "<!--x-->" at 0 the token is "x" and
// position becomes 8. Without a closer, the token runs to the end of the text.
VXmlTokenKind Bracketed(VXmlTokenizer* t, int skip, const char* close) {
    const int from = t->position + skip;
    const int to = FindText(t, from, close);
    t->position = t->text[to] ? to + CloseLength(close) : to;
    return Emit(t, VXmlToken_Comment, from, to);
}

}  // namespace

// Copying is deleted, so the buffer is freed once.
VXmlTokenizer::~VXmlTokenizer() { CVMem::Deallocate(token); }

VXmlTokenKind VXmlNextToken(VXmlTokenizer* t) {
    if (t->failed) return t->kind = VXmlToken_End;
    const unsigned short* s = t->text;
    while (IsSpace(s[t->position])) {
        if (s[t->position] == '\n') ++t->lines;
        ++t->position;
    }
    const int at = t->position;
    const unsigned short c = s[at];
    // At the terminator each call returns End with an empty token, since position no longer moves.
    if (c == 0) return Emit(t, VXmlToken_End, at, at);

    if (!t->inTag) {
        if (c != '<') {
            // Leading white space was skipped above, but text keeps trailing white space up to the
            // next '<'.
            int end = at;
            while (s[end] && s[end] != '<') {
                if (s[end] == '\n') ++t->lines;
                ++end;
            }
            t->position = end;
            return Emit(t, VXmlToken_Text, at, end);
        }
        // "<!--" is tested first so a comment ends at "-->" rather than at its first '>'. Other
        // "<!" constructs also become Comment tokens.
        if (StartsWith(s + at, "<!--")) return Bracketed(t, 4, "-->");
        if (StartsWith(s + at, "<!")) return Bracketed(t, 2, ">");
        t->position = at + 1;
        t->inTag = true;
        return Emit(t, VXmlToken_TagOpen, at, at + 1);
    }

    switch (c) {
        case '>':
            t->position = at + 1;
            t->inTag = false;
            return Emit(t, VXmlToken_TagClose, at, at + 1);
        case '=':
            t->position = at + 1;
            return Emit(t, VXmlToken_Equals, at, at + 1);
        case '"':
        case '\'': {
            int end = at + 1;
            while (s[end] && s[end] != c) ++end;
            // An unterminated quote yields End at the terminator, which stops the builder.
            if (!s[end]) {
                t->position = end;
                return Emit(t, VXmlToken_End, end, end);
            }
            t->position = end + 1;
            return Emit(t, VXmlToken_Text, at + 1, end);
        }
        default: break;
    }
    // A '/' or '?' not followed by '>' starts a name instead, so "</a>" gives "/a" and "<?xml"
    // gives "?xml".
    if ((c == '/' || c == '?') && s[at + 1] == '>') {
        t->position = at + 2;
        t->inTag = false;
        return Emit(t, c == '/' ? VXmlToken_EmptyEnd : VXmlToken_DeclEnd, at, at + 2);
    }
    // The first unit is taken whatever it is, so each call moves forward even on a unit that is no
    // name character.
    int end = at + 1;
    while (IsNameChar(s[end])) ++end;
    t->position = end;
    return Emit(t, VXmlToken_Name, at, end);
}

}  // namespace _tavin_vi
