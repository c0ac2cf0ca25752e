// Tokens of the small XML reader.
#pragma once

#include "vi/com/util/xml/VXml.h"

namespace _tavin_vi {

enum VXmlTokenKind {
    VXmlToken_End = 0,          // end of text, or an unterminated quoted value
    VXmlToken_Text = 1,         // text outside a tag; a quoted value inside one
    VXmlToken_TagOpen = 2,      // '<'
    VXmlToken_TagClose = 3,     // '>'
    VXmlToken_Equals = 4,       // '=' inside a tag
    VXmlToken_Name = 5,         // a name inside a tag (a closing tag's begins with '/')
    VXmlToken_EmptyEnd = 6,     // "/>"
    VXmlToken_DeclEnd = 7,      // "?>"
    VXmlToken_Comment = 8,      // "<!--...-->" or "<!...>": the text between
};

struct VXmlTokenizer {
    const unsigned short* text = nullptr;
    int position = 0;
    int lines = 0;
    bool inTag = false;
    VXmlTokenKind kind = VXmlToken_End;
    unsigned short* token = nullptr;  // zero-terminated token text
    int tokenLength = 0;
    int tokenCapacity = 0;
    bool failed = false;  // memory ran out: every later token is the end

    explicit VXmlTokenizer(const unsigned short* source) : text(source) {}
    VXmlTokenizer(const VXmlTokenizer&) = delete;
    VXmlTokenizer& operator=(const VXmlTokenizer&) = delete;
    ~VXmlTokenizer();
};

// Reads the next token into the tokenizer and returns its kind.
VXmlTokenKind VXmlNextToken(VXmlTokenizer* tokenizer);

}  // namespace _tavin_vi
