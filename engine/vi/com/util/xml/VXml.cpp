// Builds the node tree of the small XML reader from its tokens.
#include "vi/com/util/xml/VXml.h"

#include "vi/com/util/xml/VXmlTokenizer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VWcs.h"

namespace _tavin_vi {

namespace {

// An open element and its last child, so appending costs no walk.
struct OpenElement {
    // The element whose start tag was read; its children hang off its child pointer and then each
    // other's next.
    VXmlNode* node;
    // Null until the element gets its first child; after that, Add links each new child through
    // this node's next.
    VXmlNode* lastChild;
};

// Keeps a stack of open elements, innermost last, and the head and tail of the top-level list.
// Nodes are linked into the tree as they are made. So when Step fails, or the text ends with
// elements still open, everything read so far stays reachable from first_.
class TreeBuilder {
public:
    // The tokenizer keeps the pointer, so text must outlive the builder.
    explicit TreeBuilder(const unsigned short* text) : tokens_(text) {}

    VXmlNode* Build() {
        while (Step()) {
        }
        return first_;
    }

private:
    // Reads one construct; false at the end or at the first token that breaks the rules.
    bool Step() {
        switch (VXmlNextToken(&tokens_)) {
            case VXmlToken_Text:
                // Inside a tag, a text token is a quoted value that no '=' led to, and that breaks
                // the rules.
                return !tokens_.inTag && Add(VXml_Text, tokens_.token);
            case VXmlToken_TagOpen: return TagOpen();
            // '>' only ends the start tag; the element stays on the stack until its closing tag or
            // "/>".
            case VXmlToken_TagClose: return open_.GetSize() > 0;
            case VXmlToken_Name: return Attribute();
            case VXmlToken_EmptyEnd:
                if (open_.GetSize() == 0) return false;
                Pop();
                return true;
            // "?>" closes only an element whose name begins with '?', as in "<?xml ... ?>", where
            // the tokenizer reads "?xml" as one name.
            case VXmlToken_DeclEnd:
                if (open_.GetSize() == 0 || Innermost()->text.GetAt(0) != '?') return false;
                Pop();
                return true;
            case VXmlToken_Comment: return Add(VXml_Comment, tokens_.token) != nullptr;
            default: return false;
        }
    }

    // Called after '<'. A name starting with '/' is a closing tag. It must match the innermost
    // open name ignoring case, so "<A></a>" closes, and it must be followed by '>'.
    bool TagOpen() {
        if (VXmlNextToken(&tokens_) != VXmlToken_Name) return false;
        if (tokens_.token[0] != '/') {
            VXmlNode* element = Add(VXml_Element, tokens_.token);
            return element && open_.Add(OpenElement{element, nullptr}) >= 0;
        }
        if (open_.GetSize() == 0) return false;
        const unsigned short* name = Innermost()->text.GetBuffer();
        static const unsigned short kEmpty[1] = {0};
        if (vi_wcsicmp(name ? name : kEmpty, tokens_.token + 1) != 0) return false;
        if (VXmlNextToken(&tokens_) != VXmlToken_TagClose) return false;
        Pop();
        return true;
    }

    bool Attribute() {
        // The attribute joins the element's child list before its value is read. A missing '=' or
        // value leaves it there without a child and ends the parse.
        VXmlNode* attribute = Add(VXml_Attribute, tokens_.token);
        if (!attribute || VXmlNextToken(&tokens_) != VXmlToken_Equals) return false;
        const VXmlTokenKind value = VXmlNextToken(&tokens_);
        if (value != VXmlToken_Text && value != VXmlToken_Name) return false;
        // The value hangs on the attribute directly, not through Add, so it never enters the
        // element's child list. An unquoted name, such as b in a=b, is accepted too.
        attribute->child = NewNode(VXml_Text, tokens_.token);
        return attribute->child != nullptr;
    }

    static VXmlNode* NewNode(unsigned int kind, const unsigned short* text) {
        VXmlNode* node = VNew<VXmlNode>(V_FILE_LINE);
        if (!node) return nullptr;
        node->kind = kind;
        node->text = text;
        return node;
    }

    // Appends a node to the innermost open element, or to the top level.
    VXmlNode* Add(unsigned int kind, const unsigned short* text) {
        VXmlNode* node = NewNode(kind, text);
        if (!node) return nullptr;
        if (open_.GetSize() > 0) {
            // The conditional picks the pointer to set: the last child's next, or the parent's
            // first-child slot when it has no child yet.
            OpenElement& parent = open_[open_.GetSize() - 1];
            (parent.lastChild ? parent.lastChild->next : parent.node->child) = node;
            parent.lastChild = node;
        } else {
            (last_ ? last_->next : first_) = node;
            last_ = node;
        }
        return node;
    }

    // Needs a non-empty stack; each caller checks the size first.
    VXmlNode* Innermost() { return open_[open_.GetSize() - 1].node; }
    // Drops only the stack entry; the node stays linked in the tree.
    void Pop() { open_.SetSize(open_.GetSize() - 1); }

    VXmlTokenizer tokens_;
    CVArray<OpenElement, const OpenElement&> open_;
    VXmlNode* first_ = nullptr;
    VXmlNode* last_ = nullptr;
};

}  // namespace

VXmlNode* VXmlParse(const CVString& text) {
    // Empty text gives null without building a tokenizer.
    if (text.IsEmpty()) return nullptr;
    TreeBuilder builder(text.GetBuffer());
    return builder.Build();
}

// Children are spliced in front of the following siblings, so deep trees free without
// recursion.
void VXmlFree(VXmlNode* node) {
    while (node) {
        if (VXmlNode* child = node->child) {
            VXmlNode* last = child;
            while (last->next) last = last->next;
            // For A with children B, C and sibling D, the list becomes A, B, C, D. A is then
            // deleted and the walk goes on at B.
            last->next = node->next;
            node->next = child;
            node->child = nullptr;
        }
        VXmlNode* next = node->next;
        VDelete(node);
        node = next;
    }
}

// Null gives false, so false alone does not mean an element.
bool VXmlIsNotElement(const VXmlNode* node) { return node && node->kind != VXml_Element; }

}  // namespace _tavin_vi
