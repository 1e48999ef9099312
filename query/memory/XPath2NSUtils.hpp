// XPath2NSUtils: helpers for lexical QNames ("prefix:local") and for walking
// up a Xerces-C DOM. Pooled results live as long as the memory manager.

#ifndef VINTREL_MEMORY_XPATH2NSUTILS_HPP
#define VINTREL_MEMORY_XPATH2NSUTILS_HPP

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

class XPath2MemoryManager;

class XPath2NSUtils {
public:
  // A pointer into qname just after its first ':', or qname itself when it
  // has none.
  static const XMLCh *getLocalName(const XMLCh *qname);
  // The pooled text before the first ':', or the empty string (never null)
  // when there is no colon.
  static const XMLCh *getPrefix(const XMLCh *qname, XPath2MemoryManager *memMgr);
  // localName itself for a null prefix, otherwise the pooled "prefix:local"
  // (an empty prefix gives a leading colon).
  static const XMLCh *qualifyName(const XMLCh *prefix, const XMLCh *localName,
                                  XPath2MemoryManager *memMgr);
  // The owner element of an attribute, otherwise the DOM parent.
  static xercesc::DOMNode *getParent(const xercesc::DOMNode *node);
};

#endif
