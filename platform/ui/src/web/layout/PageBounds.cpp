#include "web/layout/PageBounds.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <vector>

#include "web/layout/ParseBounds.h"

namespace ui::web {
namespace {

bool isVoid(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME: case GUMBO_TAG_HR:
        case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR: return true;
        default: return false;
    }
}

// Elements whose text is written as it is (style sheets), not escaped.
bool holdsRawText(GumboTag tag) {
    return tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_NOEMBED ||
           tag == GUMBO_TAG_NOFRAMES || tag == GUMBO_TAG_PLAINTEXT;
}

// Elements that run inside a line of text; the others end one.
bool isPhrasing(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_B: case GUMBO_TAG_BDI: case GUMBO_TAG_BDO: case GUMBO_TAG_BIG:
        case GUMBO_TAG_CITE: case GUMBO_TAG_CODE: case GUMBO_TAG_DATA: case GUMBO_TAG_DFN: case GUMBO_TAG_EM:
        case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_KBD: case GUMBO_TAG_LABEL:
        case GUMBO_TAG_MARK: case GUMBO_TAG_NOBR: case GUMBO_TAG_Q: case GUMBO_TAG_RUBY: case GUMBO_TAG_RT:
        case GUMBO_TAG_RP: case GUMBO_TAG_S: case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN:
        case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TIME:
        case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_VAR: case GUMBO_TAG_WBR: case GUMBO_TAG_UNKNOWN: return true;
        default: return false;
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string tagName(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data ? piece.data : "", piece.length);
    // What a start tag's name may hold; anything else would make a different tag when parsed again
    // (and a NUL would end the page there).
    std::erase_if(name, [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '>' || c == '\0';
    });
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.empty() ? "span" : name;
}

void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') out += "&amp;";
        else if (c == '<' && !inAttribute) out += "&lt;";
        else if (c == '>' && !inAttribute) out += "&gt;";
        else if (c == '"' && inAttribute) out += "&quot;";
        else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out += "&nbsp;";   // kept apart from a plain space when parsed again
            ++i;
        } else {
            out += c;
        }
    }
}

// The longest start of `text` within `bytes` that ends between two UTF-8 characters.
std::string_view wholeCharacters(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

// A cell spans at most 1,000 columns and 65,534 rows, as in a browser: litehtml makes a slot for
// every one. Other attributes pass as they are.
std::string spanWithinBounds(GumboTag tag, std::string_view name, const char* value) {
    const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
    const long most = name == "colspan" ? 1000 : name == "rowspan" ? 65534 : 0;
    if (!cell || most == 0) return value;
    const char* digits = value;
    while (isSpace(*digits)) ++digits;
    long span = 0;
    for (; std::isdigit(static_cast<unsigned char>(*digits)) && span <= most; ++digits) span = span * 10 + (*digits - '0');
    return std::to_string(std::min(span, most));
}

// A notice to the reader, a line of its own set apart from the page by a rule on `side`, styled
// in full where it stands, so that the page's own rules do not hide it.
std::string noticeBlock(const char* text, const char* side) {
    return std::string("<div style=\"display:block;position:static;float:none;visibility:visible;margin:16px 0;"
                       "padding:8px;border:0;border-") +
           side +
           ":1px solid #ccc;background:transparent;color:#808080;font-size:14px;font-weight:normal;"
           "font-style:normal;text-align:center;text-indent:0;line-height:1.5\">" + text + "</div>";
}

struct GumboDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

class BoundedWriter {
public:
    explicit BoundedWriter(const PageBounds& bounds) : bounds_(bounds) {}

    void writeDoctype(const GumboDocument& document) {
        writeDoctypeOf(document);
        pageStart_ = out_.size();
    }

    // Past a bound, the page ends where it stands: its elements close, and the reader is told.
    bool isCut() const { return full_; }

    // The page, with the style sheets that fit its bounds put back in place, and the notices it
    // owes the reader: that it is plain, that it was cut (`cut` also when its bytes or markup were).
    std::string take(bool cut) {
        size_t bytes = 0;
        std::vector<const Sheet*> kept;
        for (const Sheet& sheet : sheets_) {
            if (sheet.text.size() > bounds_.mostStyleBytes - bytes) continue;
            bytes += sheet.text.size();
            kept.push_back(&sheet);
        }
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) out_.insert((*it)->at, (*it)->text);
        if (plainBlockDepth_ != kNoPlainBlock) out_ += "</div>";   // a plain page's, outside every element
        if (cut) {
            // Inside the body, after all it holds.
            const size_t bodyEnd = plainRest() ? std::string::npos : out_.rfind("</body>");
            out_.insert(bodyEnd == std::string::npos ? out_.size() : bodyEnd, noticeBlock(kCutPageNotice, "top"));
        }
        if (plainRest()) out_.insert(pageStart_, noticeBlock(kPlainPageNotice, "bottom"));
        return std::move(out_);
    }

    // Writes the tree under `root` (iteratively: a hostile page nests without end).
    void writeChildren(const GumboNode& root) {
        struct Open {
            const GumboNode* node;
            size_t next = 0;
            std::string name;   // empty when its tags were left out
        };
        std::vector<Open> stack;
        stack.push_back({&root, 0, {}});
        while (!stack.empty()) {
            Open& top = stack.back();
            const GumboVector& children = top.node->type == GUMBO_NODE_DOCUMENT ? top.node->v.document.children
                                                                                : top.node->v.element.children;
            if (full_ || top.next >= children.length) {
                close(top);
                stack.pop_back();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
            // Raw text stays raw only inside its element: without it, its markup would come alive.
            const GumboTag parentTag = top.node->type == GUMBO_NODE_ELEMENT ? top.node->v.element.tag : GUMBO_TAG_UNKNOWN;
            const bool raw = holdsRawText(parentTag) && !top.name.empty();
            switch (child->type) {
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA:
                    if (raw && parentTag == GUMBO_TAG_STYLE) keepStyleSheet(child->v.text.text);
                    else writeText(child->v.text.text, raw);
                    break;
                case GUMBO_NODE_ELEMENT: {
                    const GumboElement& element = child->v.element;
                    // Style sheets and titles are never shown: one that loses its element goes with it.
                    const bool unseen = element.tag == GUMBO_TAG_STYLE || element.tag == GUMBO_TAG_TITLE;
                    if (element.tag == GUMBO_TAG_SCRIPT || (unseen && (depth_ >= bounds_.mostDepth || plainRest())))
                        break;
                    Open open{child, 0, {}};
                    if (depth_ < bounds_.mostDepth && !plainRest()) {
                        if (!count(0)) break;
                        open.name = tagName(element);
                        lineBeforeTag(element.tag);
                        writeStartTag(open.name, element);
                        if (isVoid(element.tag)) break;
                        ++depth_;
                        // The parser drops a newline that opens these: one the page meant stays.
                        if ((element.tag == GUMBO_TAG_PRE || element.tag == GUMBO_TAG_TEXTAREA ||
                             element.tag == GUMBO_TAG_LISTING) && element.children.length > 0) {
                            const auto* first = static_cast<const GumboNode*>(element.children.data[0]);
                            if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) &&
                                first->v.text.text[0] == '\n')
                                out_ += '\n';
                        }
                    }
                    stack.push_back(std::move(open));
                    break;
                }
                default: break;   // comments, templates, the document's own node
            }
        }
    }

private:
    void writeDoctypeOf(const GumboDocument& document) {
        if (!document.has_doctype) return;   // a page without one is laid out in quirks mode again
        out_ += "<!DOCTYPE ";
        out_ += document.name;
        if (*document.public_identifier) {
            out_ += " PUBLIC \"";
            out_ += document.public_identifier;
            out_ += "\" \"";
            out_ += document.system_identifier;
            out_ += '"';
        } else if (*document.system_identifier) {
            out_ += " SYSTEM \"";
            out_ += document.system_identifier;
            out_ += '"';
        }
        out_ += '>';
    }

    // Takes a node and `textBytes` of text from the budget; false (and the page ends) past it.
    bool count(size_t textBytes) {
        if (nodes_ >= bounds_.mostNodes || textBytes > bounds_.mostTextBytes - textBytes_) {
            full_ = true;
            return false;
        }
        ++nodes_;
        textBytes_ += textBytes;
        return true;
    }

    void writeText(std::string_view text, bool raw) {
        if (full_) return;
        if (nodes_ >= bounds_.mostNodes) {
            full_ = true;
            return;
        }
        // Text past the budget is cut at a character, and the page ends there.
        const std::string_view kept = wholeCharacters(text, bounds_.mostTextBytes - textBytes_);
        count(kept.size());
        if (plainRest()) writePlainText(kept);
        else if (raw) out_ += kept;
        else appendEscaped(out_, kept, false);
        lineHasContent_ = lineHasContent_ || !std::all_of(kept.begin(), kept.end(), isSpace);
        if (kept.size() < text.size()) full_ = true;
    }

    // A plain page's text goes into blocks that keep its line breaks, one in each element still
    // open; its white space is collapsed here, as the elements it came in would have.
    bool plainRest() const { return bounds_.plain; }

    void writePlainText(std::string_view text) {
        if (plainBlockDepth_ != depth_) {
            out_ += "<div style=\"white-space:pre-wrap\">";
            plainBlockDepth_ = depth_;
            plainLineStarts_ = true;
        }
        std::string collapsed;
        for (char c : text) {
            if (!isSpace(c)) collapsed += c;
            else if (!plainLineStarts_ && (collapsed.empty() ? out_.back() != ' ' : collapsed.back() != ' ')) collapsed += ' ';
            plainLineStarts_ = plainLineStarts_ && isSpace(c);
        }
        appendEscaped(out_, collapsed, false);
    }

    void endPlainLine() {
        if (plainBlockDepth_ != depth_ || plainLineStarts_) return;
        out_ += '\n';
        plainLineStarts_ = true;
    }

    // A sheet's text is placed once the whole page is known (see take()).
    void keepStyleSheet(std::string_view text) {
        if (full_) return;
        sheets_.push_back({out_.size(), std::string(text)});
    }

    void writeStartTag(const std::string& name, const GumboElement& element) {
        out_ += '<';
        out_ += name;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            std::string_view attributeName = attribute->name;
            if (attributeName.empty() || attributeName.find_first_of(" \t\n\f\r\"'/<>=") != std::string_view::npos)
                continue;   // not a name another parse would read the same way
            out_ += ' ';
            out_ += attributeName;
            out_ += "=\"";
            appendEscaped(out_, spanWithinBounds(element.tag, attributeName, attribute->value), true);
            out_ += '"';
        }
        out_ += '>';
    }

    // Where the line the page is writing stands before a tag: a line break that ends a line
    // with nothing on it gets a character of no width, so that the line keeps its height (litehtml
    // would give it none); a block starts a line of its own, as does a break.
    void lineBeforeTag(GumboTag tag) {
        if (tag == GUMBO_TAG_BR) {
            if (!lineHasContent_) out_ += kNoWidthCharacter;
            lineHasContent_ = false;
        } else if (isPhrasing(tag)) {
            lineHasContent_ = lineHasContent_ || isVoid(tag);   // a picture (or a field) is something on the line
        } else {
            lineHasContent_ = false;
        }
    }

    template <class Open>
    void close(const Open& open) {
        if (open.node->type != GUMBO_NODE_ELEMENT) return;
        const GumboTag tag = open.node->v.element.tag;
        if (open.name.empty()) {
            if (full_) return;
            // A table part whose tags went: its cells and rows still read apart.
            const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
            if (cell || (tag == GUMBO_TAG_TR && !plainRest())) out_ += ' ';
            else if (plainRest() && !isPhrasing(tag)) endPlainLine();
            return;
        }
        if (plainBlockDepth_ == depth_) {
            out_ += "</div>";
            plainBlockDepth_ = kNoPlainBlock;
        }
        if (!isPhrasing(tag)) lineHasContent_ = false;
        --depth_;
        out_ += "</";
        out_ += open.name;
        out_ += '>';
    }

    struct Sheet {
        size_t at;   // where in out_ its text belongs
        std::string text;
    };

    const PageBounds& bounds_;
    std::string out_;
    size_t pageStart_ = 0;   // in out_, after the doctype
    std::vector<Sheet> sheets_;
    static constexpr size_t kNoPlainBlock = SIZE_MAX;
    static constexpr const char* kNoWidthCharacter = "\u200B";
    size_t plainBlockDepth_ = kNoPlainBlock;   // the depth of the element the open plain block is in
    bool plainLineStarts_ = true;               // the plain block's last line has no text yet
    bool lineHasContent_ = false;               // something stands on the line being written
    size_t depth_ = 0;
    size_t nodes_ = 0;
    size_t textBytes_ = 0;
    bool full_ = false;
};

}  // namespace

std::string boundedPage(std::string_view html, const PageBounds& bounds) {
    const std::string_view read = wholeCharacters(html, bounds.mostBytes);
    const BoundedMarkup bounded = withinParseBounds(read, bounds);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;   // a hostile page makes millions; nothing reads them
    std::unique_ptr<GumboOutput, GumboDeleter> parsed(
        gumbo_parse_with_options(&options, bounded.markup.data(), bounded.markup.size()));
    if (!parsed) return {};
    BoundedWriter writer(bounds);
    writer.writeDoctype(parsed->document->v.document);
    writer.writeChildren(*parsed->document);
    return writer.take(read.size() < html.size() || bounded.cut || writer.isCut() || bounds.cutShort);
}

}  // namespace ui::web
