// XQValidate: the validate expression in strict or lax mode. Its operand
// must be exactly one document or element node; its events go through an
// argument checker, which enforces that shape, into the schema validator
// filter and on to the consumer. Evaluated for items, the validated events
// are built into new nodes.
#ifndef VINTREL_AST_XQVALIDATE_HPP
#define VINTREL_AST_XQVALIDATE_HPP

#include "ast/ASTNodeImpl.hpp"
#include "events/EventHandler.hpp"
#include "schema/DocumentCache.hpp"

class XQValidate : public ASTNodeImpl
{
public:
  // Adopts `expr`.
  XQValidate(ASTNode *expr, DocumentCache::ValidationMode mode, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  // Sends every event before it returns; answers null.
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  DocumentCache::ValidationMode getMode() const { return mode_; }

private:
  ASTNode *expr_;
  DocumentCache::ValidationMode mode_;
};

// Accepts exactly one top-level document or element, a document with
// exactly one element child and no text directly under it; in strict mode
// the validation root must be a global element of the known schemas.
class ValidateArgumentCheckFilter : public EventFilter
{
public:
  // Borrows everything.
  ValidateArgumentCheckFilter(EventHandler *next, DocumentCache::ValidationMode mode, DynamicContext *context,
                              const LocationInfo *location);

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void textEvent(const XMLCh *value) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;
  void atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value, const XMLCh *typeURI,
                       const XMLCh *typeName) override;

private:
  void topLevelCheck() const;
  void textCheck() const;

  DocumentCache::ValidationMode mode_;
  const LocationInfo *location_;
  DynamicContext *context_;
  bool inDocument_;
  bool seenDocElem_;
  unsigned int level_;
  bool seenOne_;
};

#endif
