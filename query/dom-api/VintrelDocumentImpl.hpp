// VintrelDocumentImpl: the documents of the engine's DOM implementation: a
// Xerces DOM document that is also an XPath 2.0 evaluator. It may hold the
// schema grammars it was validated with, so that its expressions see the
// same types.
#ifndef VINTREL_DOMAPI_VINTRELDOCUMENTIMPL_HPP
#define VINTREL_DOMAPI_VINTRELDOCUMENTIMPL_HPP

#include <memory>

#include <xercesc/dom/impl/DOMDocumentImpl.hpp>

#include "memory/ProxyMemoryManager.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class XMLGrammarPool;
XERCES_CPP_NAMESPACE_END

class VintrelDocumentImpl : public xercesc::DOMDocumentImpl
{
public:
  VintrelDocumentImpl(xercesc::DOMImplementation *domImpl, xercesc::MemoryManager *memMgr);
  VintrelDocumentImpl(const XMLCh *namespaceURI, const XMLCh *qualifiedName, xercesc::DOMDocumentType *doctype,
                      xercesc::DOMImplementation *domImpl, xercesc::MemoryManager *memMgr);
  ~VintrelDocumentImpl() override;

  virtual void setGrammarPool(xercesc::XMLGrammarPool *pool, bool adopt);
  virtual xercesc::XMLGrammarPool *getGrammarPool() const { return grammarPool_; }
  // Keeps `owner` (may be null) alive while the document lives: the
  // object that holds the strings its grammars were built with.
  void keepStrings(const std::shared_ptr<void> &owner) { stringsOwner_ = owner; }

  // A document of this kind (no grammars), with the encoding, version and
  // standalone flag, and when deep every child imported.
  xercesc::DOMNode *cloneNode(bool deep) const override;

  // XPath 2.0 over this document; compile errors are VintrelException 51.
  xercesc::DOMXPathExpression *createExpression(const XMLCh *expression,
                                                const xercesc::DOMXPathNSResolver *resolver) override;
  // A resolver over `nodeResolver`, owned by the document.
  xercesc::DOMXPathNSResolver *createNSResolver(const xercesc::DOMNode *nodeResolver) override;
  // Compiles and evaluates once; the result owns the expression.
  xercesc::DOMXPathResult *evaluate(const XMLCh *expression, const xercesc::DOMNode *contextNode,
                                    const xercesc::DOMXPathNSResolver *resolver,
                                    xercesc::DOMXPathResult::ResultType type,
                                    xercesc::DOMXPathResult *result) override;

private:
  xercesc::MemoryManager *memMgr_;
  ProxyMemoryManager engineMM_;
  xercesc::XMLGrammarPool *grammarPool_;
  bool adoptGrammarPool_;
  // Released after the grammar pool.
  std::shared_ptr<void> stringsOwner_;
};

#endif
