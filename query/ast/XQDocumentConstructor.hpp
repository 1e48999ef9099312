// XQDocumentConstructor: a document node over its content. DocConstructFilter
// rejects attributes and namespaces at the top level of a document; the
// copy instructions use it too.
#ifndef VINTREL_AST_XQDOCUMENTCONSTRUCTOR_HPP
#define VINTREL_AST_XQDOCUMENTCONSTRUCTOR_HPP

#include "ast/XQDOMConstructor.hpp"
#include "events/EventHandler.hpp"

class XQDocumentConstructor : public XQDOMConstructor
{
public:
  // Adopts `value`, which the XSLT parser may set later.
  XQDocumentConstructor(ASTNode *value, XPath2MemoryManager *memMgr);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  virtual const XMLCh *getNodeType() const;
  virtual ASTNode *getValue() const { return value_; }
  virtual void setValue(ASTNode *value) { value_ = value; }

private:
  ASTNode *value_;
};

class DocConstructFilter : public EventFilter
{
public:
  DocConstructFilter(EventHandler *next, const LocationInfo *location);

  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;

private:
  const LocationInfo *location_;
  int level_;
};

#endif
