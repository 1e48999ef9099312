// VintrelExpression: the engine's compiled DOM XPath expression interface;
// VintrelExpressionImpl: an XPath 2.0 expression compiled by Vintrel::parse
// in a context bound to the Xerces DOM, evaluated against a context node
// into one of the result kinds (XPath2ResultImpl.hpp). It is its own
// document-model configuration, so that documents its queries load use the
// compiling document's schema grammars.
#ifndef VINTREL_XERCES_VINTRELEXPRESSIONIMPL_HPP
#define VINTREL_XERCES_VINTRELEXPRESSIONIMPL_HPP

#include <xercesc/dom/DOMXPathExpression.hpp>

#include "xerces/XercesConfiguration.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DOMXPathNSResolver;
class XMLGrammarPool;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class XQQuery;

class VintrelExpression : public xercesc::DOMXPathExpression
{
public:
  ~VintrelExpression() override {}
};

class VintrelExpressionImpl : public VintrelExpression, public XercesConfiguration
{
public:
  // Compiles `expression` as XPath 2.0; `resolver` (may be null) gives the
  // prefixes and, for the empty prefix, the default element and type
  // namespace. Compile errors are VintrelException code 51.
  VintrelExpressionImpl(const XMLCh *expression, xercesc::MemoryManager *memMgr,
                        const xercesc::DOMXPathNSResolver *resolver, xercesc::XMLGrammarPool *grammarPool);
  ~VintrelExpressionImpl() override;

  // A new result of the kind for `type` (null for an unknown code); the
  // expression stays the caller's. `result` is not used.
  xercesc::DOMXPathResult *evaluate(const xercesc::DOMNode *contextNode, xercesc::DOMXPathResult::ResultType type,
                                    xercesc::DOMXPathResult *result) const override;
  // The same, but the result owns the expression and releases it.
  xercesc::DOMXPathResult *evaluateOnce(const xercesc::DOMNode *contextNode, xercesc::DOMXPathResult::ResultType type);
  void release() override;

  DocumentCache *createDocumentCache(xercesc::MemoryManager *memMgr) override;

  XQQuery *getCompiledExpression() const { return query_; }
  void setCompiledExpression(XQQuery *query) { query_ = query; }

private:
  xercesc::DOMXPathResult *makeResult(const xercesc::DOMNode *contextNode, xercesc::DOMXPathResult::ResultType type,
                                      VintrelExpressionImpl *owner) const;

  xercesc::MemoryManager *memMgr_;
  xercesc::XMLGrammarPool *grammarPool_;
  DynamicContext *context_;
  XQQuery *query_;
};

#endif
