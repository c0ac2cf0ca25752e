// XmlTree on arbitrary bytes: decoding and every query stay inside the document, and the
// Base64 decoders that come with it accept anything.
#include <cstdint>
#include <string_view>
#include <vector>

#include "net/xml/XmlTree.h"
#include "net/xml/XmlTreeData.h"

namespace {

void visit(const net::_XmlTreeElement* root) {
    // Iterative walk: a hostile document may nest deeper than the stack allows.
    std::vector<const net::_XmlTreeElement*> pending{root};
    while (!pending.empty()) {
        const net::_XmlTreeElement* element = pending.back();
        pending.pop_back();
        net::Error error;
        (void)net::XmlTree::elementName(element, &error);
        (void)net::XmlTree::textForElement(element, &error);
        net::XmlTree::iterateAttributesOfElement(element, [](net::_XmlTreeAttribute*, std::string_view, std::string_view) {});
        if (element->name) (void)net::XmlTree::childElementNamed(element->name, element->parentElement, &error);
        for (const net::_XmlTreeElement* child = element->firstChildElement; child; child = child->nextSiblingElement)
            pending.push_back(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto tree = net::XmlTree::newXmlTreeWithXMLData(net::ByteView(data, size));
    if (tree) {
        net::_XmlTreeElement* root = tree.value()->rootXMLElement();
        visit(root);
        for (std::string_view query : {"a", "*", "a.b", "*.*", "page.*"})
            net::XmlTree::iterateElementsForQuery(query, root, [](net::_XmlTreeElement*) {});
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)net::newDataWithBase64EncodedString(text);
    (void)net::base64EncodingWithLineLength(net::ByteView(data, size), size % 80);
    return 0;
}
