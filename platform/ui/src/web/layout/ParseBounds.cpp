#include "web/layout/ParseBounds.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <vector>

namespace ui::web {
namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What the scan needs to know of a tag, looked up once for each tag met (a page holds tens of
// thousands) rather than by going through the lists of names each time.
enum Trait : unsigned {
    kVoid = 1 << 0,
    kFormatting = 1 << 1,
    kHoldsText = 1 << 2,      // its contents are read as text up to its end tag
    kSetsMarker = 1 << 3,     // sets a marker among the formatting elements: those opened inside stay inside
    kBlock = 1 << 4,          // its start tag closes an open paragraph (and builds no formatting elements again)
    kTablePart = 1 << 5,
    kBoundsScope = 1 << 6,    // where a search for an element to close gives up
};

unsigned traitsOf(std::string_view name) {
    static const auto* const table = [] {
        auto* traits = new std::unordered_map<std::string_view, unsigned>;
        const auto mark = [traits](unsigned trait, std::initializer_list<std::string_view> names) {
            for (std::string_view n : names) (*traits)[n] |= trait;
        };
        mark(kVoid, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
                     "keygen", "link", "meta", "param", "source", "track", "wbr"});
        mark(kFormatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
        mark(kHoldsText, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
        mark(kSetsMarker, {"td", "th", "caption", "applet", "object", "marquee", "template"});
        mark(kBlock, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                      "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
                      "hgroup", "hr", "li", "dd", "dt", "listing", "main", "menu", "nav", "ol", "p", "pre", "section",
                      "summary", "table", "ul", "plaintext", "xmp"});
        mark(kTablePart, {"table", "caption", "colgroup", "col", "tbody", "thead", "tfoot", "tr", "td", "th"});
        mark(kBoundsScope, {"html", "table", "td", "th", "caption", "button", "object", "applet", "marquee", "template"});
        return traits;
    }();
    const auto found = table->find(name);
    return found == table->end() ? 0 : found->second;
}

// One past the '>' that ends a tag whose name ends at `at` (quoted attribute values may hold '>').
size_t endOfTag(std::string_view html, size_t at) {
    bool afterEquals = false;
    for (; at < html.size(); ++at) {
        const char c = html[at];
        if (c == '>') return at + 1;
        if ((c == '"' || c == '\'') && afterEquals) {
            const size_t close = html.find(c, at + 1);
            if (close == std::string_view::npos) return html.size();
            at = close;
            afterEquals = false;
        } else if (c == '=') {
            afterEquals = true;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            afterEquals = false;
        }
    }
    return html.size();
}

// Where the text of an element that holds text ends: at its end tag, or the page's end.
size_t endOfText(std::string_view html, size_t from, std::string_view name) {
    if (name == "plaintext") return html.size();
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        const size_t after = at + 2 + name.size();
        if (after > html.size()) break;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(html[at + 2 + i])) == name[i];
        if (same && (after == html.size() || std::isspace(static_cast<unsigned char>(html[after])) ||
                     html[after] == '/' || html[after] == '>'))
            return at;
    }
    return html.size();
}

// Follows the parser's open elements and its list of formatting elements, roughly: close enough
// to bound its work, never building a tree.
class Scanner {
public:
    Scanner(std::string_view html, const PageBounds& bounds) : html_(html), bounds_(bounds) {}

    BoundedMarkup run() {
        size_t at = 0;
        while (at < html_.size() && !cut_) {
            if (html_[at] != '<') {
                const size_t next = std::min(html_.find('<', at), html_.size());
                text(at, next);
                at = next;
                continue;
            }
            const std::string_view rest = html_.substr(at);
            if (rest.starts_with("<!--")) {
                const size_t end = html_.find("-->", at + 4);
                at = keep(at, end == std::string_view::npos ? html_.size() : end + 3);
            } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
                const size_t end = html_.find('>', at);
                at = keep(at, end == std::string_view::npos ? html_.size() : end + 1);
            } else if (rest.size() > 2 && rest[1] == '/' && std::isalpha(static_cast<unsigned char>(rest[2]))) {
                at = tag(at, at + 2, true);
            } else if (rest.size() > 1 && std::isalpha(static_cast<unsigned char>(rest[1]))) {
                at = tag(at, at + 1, false);
            } else {
                const size_t next = std::min(html_.find('<', at + 1), html_.size());
                text(at, next);
                at = next;
            }
        }
        return {std::move(out_), cut_};
    }

private:
    struct OpenElement {
        std::string name;
        unsigned traits = 0;
        int formatting = 0;   // the id of its entry in the formatting list, 0 for none
    };
    struct Formatting {
        int id = 0;           // 0 for a marker
        std::string name;
        std::string_view tag;   // as written, to tell alike elements
        bool open = true;       // on the stack of open elements; else built again before new content
    };

    size_t keep(size_t from, size_t to) {
        out_.append(html_.substr(from, to - from));
        return to;
    }

    // Counts `elements` more built by the parser; false (and the page is cut at `at`) past the bound.
    bool build(size_t elements) {
        if (elements > bounds_.mostParsedElements - built_) {
            cut_ = true;
            return false;
        }
        built_ += elements;
        return true;
    }

    void text(size_t from, size_t to) {
        if (!reopenFormatting()) return;
        keep(from, to);
    }

    size_t tag(size_t from, size_t nameStart, bool isEnd) {
        size_t nameEnd = nameStart;
        while (nameEnd < html_.size() && !std::isspace(static_cast<unsigned char>(html_[nameEnd])) &&
               html_[nameEnd] != '/' && html_[nameEnd] != '>')
            ++nameEnd;
        std::string name(html_.substr(nameStart, nameEnd - nameStart));
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t to = endOfTag(html_, nameEnd);
        const unsigned traits = traitsOf(name);
        if (isEnd) {
            if (endTag(name, traits)) keep(from, to);
            return to;
        }
        const std::string_view written = html_.substr(from, to - from);
        if (!startTag(name, traits, written)) return cut_ ? html_.size() : to;
        keep(from, to);
        if (!(traits & kHoldsText)) return to;
        const size_t textEnd = endOfText(html_, to, name);
        return keep(to, textEnd);
    }

    // False when the tag is left out (or the page cut before it).
    bool startTag(const std::string& name, unsigned traits, std::string_view written) {
        if (!(traits & (kBlock | kTablePart)) && !reopenFormatting()) return false;
        closeImplied(name, traits);
        const bool formatting = traits & kFormatting;
        if (!(traits & (kVoid | kHoldsText))) {
            if (open_.size() >= bounds_.mostParseDepth) {
                ++droppedDeep_[name];
                return false;
            }
            if (formatting && activeFormatting() >= bounds_.mostOpenFormatting) {
                ++droppedFormatting_[name];
                return false;
            }
        }
        if (!build(1)) return false;
        if (traits & kVoid) return true;
        push({name, traits, formatting ? addFormatting(name, written) : 0});
        if (traits & kSetsMarker) formatting_.push_back({});
        return true;
    }

    // False when the tag is left out, with the start tag it ends.
    bool endTag(const std::string& name, unsigned traits) {
        if (auto dropped = droppedDeep_.find(name); dropped != droppedDeep_.end()) {
            if (--dropped->second == 0) droppedDeep_.erase(dropped);
            return false;
        }
        if (traits & kFormatting) {
            if (endFormatting(name)) return true;
            if (auto dropped = droppedFormatting_.find(name); dropped != droppedFormatting_.end()) {
                if (--dropped->second == 0) droppedFormatting_.erase(dropped);
                return false;
            }
        }
        if (isOpen(name))
            for (size_t i = open_.size(); i-- > 0;)
                if (open_[i].name == name) {
                    popTo(i);
                    break;
                }
        return true;
    }

    // The elements that a start tag closes before it opens.
    void closeImplied(const std::string& name, unsigned traits) {
        if (traits & kBlock) {
            closeNearest({"p"}, {}, true);
            if (name == "li") closeNearest({"li"}, {"ul", "ol"}, true);
            if (name == "dd" || name == "dt") closeNearest({"dd", "dt"}, {"dl"}, true);
        }
        if (traits & kTablePart) {
            if (name == "td" || name == "th") closeNearest({"td", "th"}, {"tr", "table"}, false);
            if (name == "tr") closeNearest({"tr"}, {"table"}, false);
            if (name == "tbody" || name == "thead" || name == "tfoot") closeNearest({"tbody", "thead", "tfoot"}, {"table"}, false);
        }
        if (name == "option" && !open_.empty() && open_.back().name == "option") popTo(open_.size() - 1);
        if ((traits & kFormatting) && (name == "a" || name == "nobr")) {
            endFormatting(name);   // a second one ends the first
        }
    }

    // Closes the nearest open element of `names`, unless `limits` (or, in `scoped`, the
    // elements that bound a scope) stand between.
    void closeNearest(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> limits,
                      bool scoped) {
        if (std::none_of(names.begin(), names.end(), [this](std::string_view n) { return isOpen(n); })) return;
        for (size_t i = open_.size(); i-- > 0;) {
            if (isOneOf(open_[i].name, names)) {
                popTo(i);
                return;
            }
            if ((scoped && (open_[i].traits & kBoundsScope)) || isOneOf(open_[i].name, limits)) return;
        }
    }

    // Ends the last formatting element of that name: out of the list, and closed when open.
    bool endFormatting(const std::string& name) {
        const Formatting* entry = lastFormatting(name);
        if (!entry) return false;
        const int id = entry->id;
        const bool open = entry->open;
        std::erase_if(formatting_, [id](const Formatting& f) { return f.id == id; });
        if (!open) return true;
        for (size_t i = open_.size(); i-- > 0;)
            if (open_[i].formatting == id) {
                popTo(i);
                break;
            }
        return true;
    }

    bool isOpen(std::string_view name) const {
        const auto found = openCounts_.find(name);
        return found != openCounts_.end() && found->second > 0;
    }

    void push(OpenElement element) {
        ++openCounts_[element.name];
        open_.push_back(std::move(element));
    }

    // Pops the open elements from the top down to `index`, that one included.
    void popTo(size_t index) {
        while (open_.size() > index) {
            const OpenElement element = std::move(open_.back());
            open_.pop_back();
            --openCounts_.find(element.name)->second;
            if (element.formatting)
                for (Formatting& f : formatting_)
                    if (f.id == element.formatting) f.open = false;
            if (element.traits & kSetsMarker) {
                while (!formatting_.empty() && formatting_.back().id != 0) formatting_.pop_back();
                if (!formatting_.empty()) formatting_.pop_back();
            }
        }
        // What was dropped for depth lay inside what just closed (it was dropped at the bound).
        if (index < bounds_.mostParseDepth) droppedDeep_.clear();
    }

    size_t firstAfterMarker() const {
        for (size_t i = formatting_.size(); i-- > 0;)
            if (formatting_[i].id == 0) return i + 1;
        return 0;
    }

    size_t activeFormatting() const { return formatting_.size() - firstAfterMarker(); }

    Formatting* lastFormatting(const std::string& name) {
        const size_t first = firstAfterMarker();
        for (size_t i = formatting_.size(); i-- > first;)
            if (formatting_[i].name == name) return &formatting_[i];
        return nullptr;
    }

    int addFormatting(const std::string& name, std::string_view written) {
        // The parser keeps at most three alike ones after the last marker: the earliest goes.
        const size_t first = firstAfterMarker();
        size_t alike = 0, earliest = 0;
        for (size_t i = formatting_.size(); i-- > first;)
            if (formatting_[i].tag == written) ++alike, earliest = i;
        if (alike >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
        formatting_.push_back({++lastId_, name, written, true});
        return lastId_;
    }

    // New content opens again the formatting elements that closed around it; false past the bound.
    bool reopenFormatting() {
        size_t closed = 0;
        for (size_t i = firstAfterMarker(); i < formatting_.size(); ++i) closed += !formatting_[i].open;
        if (closed == 0) return true;
        if (!build(closed)) return false;
        for (size_t i = firstAfterMarker(); i < formatting_.size(); ++i) {
            Formatting& f = formatting_[i];
            if (f.open) continue;
            f.open = true;
            push({f.name, traitsOf(f.name), f.id});
        }
        return true;
    }

    const std::string_view html_;
    const PageBounds& bounds_;
    std::string out_;
    std::vector<OpenElement> open_;
    std::map<std::string, size_t, std::less<>> openCounts_;   // of open_, by name
    std::vector<Formatting> formatting_;
    std::map<std::string, size_t> droppedDeep_;
    std::map<std::string, size_t> droppedFormatting_;
    size_t built_ = 0;
    int lastId_ = 0;
    bool cut_ = false;
};

}  // namespace

BoundedMarkup withinParseBounds(std::string_view html, const PageBounds& bounds) { return Scanner(html, bounds).run(); }

}  // namespace ui::web
