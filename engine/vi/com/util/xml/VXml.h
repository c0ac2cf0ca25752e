// A small XML reader: UTF-16 text to a tree of element, text, attribute and comment nodes.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

// Node kinds.
enum { VXml_Element = 0, VXml_Text = 1, VXml_Attribute = 2, VXml_Comment = 3 };

// Attributes are children of their element, among its other children in document order;
// an attribute's value is a text child of the attribute node.
struct VXmlNode {
    unsigned int kind = VXml_Element;
    CVString text;  // element or attribute name; text, attribute value or comment
    VXmlNode* next = nullptr;
    VXmlNode* child = nullptr;
};

// The first top-level node (the others follow through next), or null when nothing was
// read. A document that breaks the rules ends there: the nodes read so far are returned.
VXmlNode* VXmlParse(const CVString& text);
// Frees the node, its children and its following siblings.
void VXmlFree(VXmlNode* node);
bool VXmlIsNotElement(const VXmlNode* node);

}  // namespace _tavin_vi
