// A strict JSON reader, in one pass without recursion (a deeply nested document takes no call
// per level). Numbers become exact decimals (never doubles), texts must be valid UTF-8, nesting
// is capped (512 by default). On failure the error trace says why, innermost error first. One
// leniency is kept on purpose: a missing comma between members or elements is accepted. One
// parse at a time per instance; the input is read in place. The texts and dictionaries of a
// document are kept in one foundation::ValueBlock, and a key that comes again (the members of a
// list's dictionaries) shares the text read the first time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "net/json/JSONCoderBase.h"

namespace net {

class JSONTextParser : public JSONCoderBase {
public:
    // A dictionary or an array; any other complete value is error 4.
    // No text (an empty optional) is error 12.
    std::optional<foundation::Value> objectWithString(std::optional<std::string_view> text);
    // Any JSON value.
    std::optional<foundation::Value> fragmentWithString(std::optional<std::string_view> text);

private:
    // Where the reading of a value goes on.
    enum class Step { NextElement, NextMember, Done, Failed };

    bool scanValue(foundation::Value& out);
    Step scanDocumentStart(foundation::Value& out);
    std::optional<unsigned char> valueStart();
    template <typename Place>
    bool scanScalarInto(unsigned char first, Place&& place);
    Step openContainer(bool dictionary);
    bool passSeparator(char close);
    Step scanElements(foundation::Value& out);
    Step scanMembers(foundation::Value& out);
    template <typename Container, typename Gathered>
    Step closeInnermost(Gathered& gathered, foundation::Value& out);
    Step containerFailed(int code, const char* description);
    Step abandonOpenContainers();
    void dropInnermostContainer();
    bool scanText(foundation::ValueText& out);
    bool scanKey(foundation::ValueText& out);
    std::optional<std::string_view> scanTextBytes();
    bool scanRestOfString(std::string& out);
    bool scanEscape(std::string& out);
    bool scanUnicodeChar(std::string& out);
    bool scanHexQuad(uint32_t& out);
    template <typename Place>
    bool scanNumberInto(Place&& place);
    bool numberError(const char* at, const char* description);
    bool scanLiteral(std::string_view rest, const char* description);
    void skipWhitespace();
    // The current byte, or 0 at the end of the text (the end reads as a NUL).
    unsigned char peek() const { return c_ < end_ ? static_cast<unsigned char>(*c_) : 0; }

    struct Stacks;

    const char* c_ = nullptr;
    const char* end_ = nullptr;
    // The containers being read, and their elements and members, innermost last: the calling
    // thread's.
    Stacks* stacks_ = nullptr;
    // The storage of the document being read.
    foundation::ValueBlock* block_ = nullptr;
};

}  // namespace net
