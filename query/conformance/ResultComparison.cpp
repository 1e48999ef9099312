// Structural equality of XML results (ResultComparison.hpp).

#include "conformance/ResultComparison.hpp"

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

// Everything of the two nodes but their children.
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
  XMLSize_t count = xa != nullptr ? xa->getLength() : 0;
  if (count != (ya != nullptr ? ya->getLength() : 0)) return false;
  for (XMLSize_t i = 0; i < count; ++i) {
    const DOMNode *a = xa->item(i);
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
