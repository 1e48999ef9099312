// Structural equality of XML results (ResultComparison.hpp).

#include "conformance/ResultComparison.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/dom/DOMException.hpp>

using namespace xercesc;

namespace conformance {

namespace {

// Null and empty texts are equal.
bool textsEqual(const XMLCh *a, const XMLCh *b) { return XMLString::equals(a, b); }

bool isFramingSibling(const DOMNode *n)
{
  if (n == nullptr) return true;
  DOMNode::NodeType t = n->getNodeType();
  return t == DOMNode::ELEMENT_NODE || t == DOMNode::PROCESSING_INSTRUCTION_NODE ||
         t == DOMNode::COMMENT_NODE;
}

bool isSkippableWhitespace(const DOMNode *n)
{
  if (n == nullptr || n->getNodeType() != DOMNode::TEXT_NODE) return false;
  const XMLCh *value = n->getNodeValue();
  if (value != nullptr && *value != 0 && !XMLChar1_0::isAllSpaces(value, XMLString::stringLen(value)))
    return false;
  return isFramingSibling(n->getPreviousSibling()) && isFramingSibling(n->getNextSibling());
}

// Passes over one skippable whitespace node, if n is one.
const DOMNode *skipOne(const DOMNode *n) { return isSkippableWhitespace(n) ? n->getNextSibling() : n; }

const XMLCh XMLNS_URI[] = u"http://www.w3.org/2000/xmlns/";

bool isNamespaceDeclaration(const DOMNode *attr)
{
  return XMLString::equals(attr->getNamespaceURI(), XMLNS_URI);
}

// The prefix an xmlns attribute declares; empty for the default namespace.
std::u16string declaredPrefix(const DOMNode *attr)
{
  const XMLCh *prefix = attr->getPrefix();
  return prefix == nullptr || *prefix == 0 ? std::u16string() : std::u16string(attr->getLocalName());
}

// The namespace `prefix` is bound to on `element` through the declarations
// on it and its ancestors; empty when none binds it (or one undeclares it).
std::u16string boundUri(const DOMNode *element, const std::u16string &prefix)
{
  for (; element != nullptr && element->getNodeType() == DOMNode::ELEMENT_NODE;
       element = element->getParentNode()) {
    const DOMNamedNodeMap *attrs = element->getAttributes();
    for (XMLSize_t i = 0; attrs != nullptr && i < attrs->getLength(); ++i) {
      const DOMNode *a = attrs->item(i);
      if (isNamespaceDeclaration(a) && declaredPrefix(a) == prefix) {
        const XMLCh *value = a->getNodeValue();
        return value == nullptr ? std::u16string() : std::u16string(value);
      }
    }
  }
  return std::u16string();
}

typedef std::vector<std::pair<std::u16string, std::u16string> > Bindings;

// The declarations of `element` that change what its parent has in scope,
// in prefix order. Two elements whose parents have the same namespaces in
// scope have the same ones themselves exactly when these agree, so a
// redundant declaration, or one placed on another element, makes no
// difference.
Bindings effectiveDeclarations(const DOMNode *element)
{
  Bindings out;
  const DOMNamedNodeMap *attrs = element->getAttributes();
  for (XMLSize_t i = 0; attrs != nullptr && i < attrs->getLength(); ++i) {
    const DOMNode *a = attrs->item(i);
    if (!isNamespaceDeclaration(a)) continue;
    std::u16string prefix = declaredPrefix(a);
    std::u16string uri = a->getNodeValue() == nullptr ? std::u16string() : std::u16string(a->getNodeValue());
    if (uri != boundUri(element->getParentNode(), prefix)) out.push_back(Bindings::value_type(prefix, uri));
  }
  std::sort(out.begin(), out.end());
  return out;
}

XMLSize_t attributeCount(const DOMNamedNodeMap *attrs)
{
  XMLSize_t n = 0;
  for (XMLSize_t i = 0; attrs != nullptr && i < attrs->getLength(); ++i)
    if (!isNamespaceDeclaration(attrs->item(i))) ++n;
  return n;
}

// Everything of the two nodes but their children. Namespace declarations
// are not attributes here: elements compare by the namespaces they have
// in scope, as the infoset describes them.
bool nodesAlike(const DOMNode *x, const DOMNode *y)
{
  if (x->getNodeType() != y->getNodeType()) return false;
  if (x->hasChildNodes() != y->hasChildNodes()) return false;
  if (x->getNodeType() != DOMNode::ELEMENT_NODE)
    return textsEqual(x->getNodeName(), y->getNodeName()) &&
           textsEqual(x->getNodeValue(), y->getNodeValue());

  if (!textsEqual(x->getNamespaceURI(), y->getNamespaceURI()) ||
      !textsEqual(x->getLocalName(), y->getLocalName()))
    return false;
  const DOMNamedNodeMap *xa = x->getAttributes();
  const DOMNamedNodeMap *ya = y->getAttributes();
  if (attributeCount(xa) != attributeCount(ya)) return false;
  if (effectiveDeclarations(x) != effectiveDeclarations(y)) return false;
  XMLSize_t count = xa != nullptr ? xa->getLength() : 0;
  for (XMLSize_t i = 0; i < count; ++i) {
    const DOMNode *a = xa->item(i);
    if (isNamespaceDeclaration(a)) continue;
    const DOMNode *b = ya->getNamedItemNS(a->getNamespaceURI(), a->getLocalName());
    // Attribute subtrees are shallow (text and entity references), so the
    // nested walk stays short.
    if (b == nullptr || !domNodesEqual(a, b)) return false;
  }
  return true;
}

}  // namespace

bool domNodesEqual(const DOMNode *x, const DOMNode *y)
{
  if (!nodesAlike(x, y)) return false;
  // One entry per open level: the next children of each side to compare.
  struct Level {
    const DOMNode *x, *y;
  };
  std::vector<Level> stack;
  stack.push_back(Level{x->getFirstChild(), y->getFirstChild()});
  while (!stack.empty()) {
    Level &level = stack.back();
    const DOMNode *cx = skipOne(level.x);
    const DOMNode *cy = skipOne(level.y);
    if (cx == nullptr || cy == nullptr) {
      // Both sides must run out together, after one more skip each.
      if (skipOne(cx) != nullptr || skipOne(cy) != nullptr) return false;
      stack.pop_back();
      continue;
    }
    if (!nodesAlike(cx, cy)) return false;
    level.x = cx->getNextSibling();
    level.y = cy->getNextSibling();
    if (cx->hasChildNodes()) stack.push_back(Level{cx->getFirstChild(), cy->getFirstChild()});
  }
  return true;
}

bool xmlTextsEqual(const std::string &actual, const std::string &expected)
{
  try {
    XercesDOMParser parser;
    parser.setDoNamespaces(true);
    const DOMDocument *docs[2] = {nullptr, nullptr};
    const std::string *texts[2] = {&actual, &expected};
    for (int i = 0; i < 2; ++i) {
      MemBufInputSource source(reinterpret_cast<const XMLByte *>(texts[i]->data()),
                               texts[i]->size(), static_cast<const XMLCh *>(u""), false);
      parser.parse(source);
      // Without an error handler the parser stops at the first fatal error
      // and keeps the part it read: that part must not take part in a match.
      if (parser.getErrorCount() != 0 || parser.getDocument() == nullptr) return false;
      docs[i] = parser.getDocument();
    }
    return domNodesEqual(docs[0], docs[1]);
  } catch (const XMLException &) {
    return false;
  } catch (const DOMException &) {
    return false;
  }
}

}  // namespace conformance
