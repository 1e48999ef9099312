// XQQNameLiteral: a constant expanded QName with its type.
#ifndef VINTREL_AST_XQQNAMELITERAL_HPP
#define VINTREL_AST_XQQNAMELITERAL_HPP

#include "ast/ASTNodeImpl.hpp"

// Holds a QName value as separate namespace, prefix and local name strings, next to the URI and
// name of its type. The constructor sets the pointers once and they are only read afterwards, so
// evaluation, events and copies all work from the same strings.
class XQQNameLiteral : public ASTNodeImpl
{
public:
  // Keeps the string pointers.
  XQQNameLiteral(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *uri, const XMLCh *prefix,
                 const XMLCh *localname, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual bool isDateOrTimeAndHasNoTimezone(StaticContext *context) const;
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  const XMLCh *getTypeURI() const { return typeURI_; }
  const XMLCh *getTypeName() const { return typeName_; }
  const XMLCh *getURI() const { return uri_; }
  const XMLCh *getPrefix() const { return prefix_; }
  const XMLCh *getLocalname() const { return localname_; }

private:
  // Names the type, not the value; it labels the item or event produced.
  const XMLCh *typeURI_;
  const XMLCh *typeName_;
  const XMLCh *uri_;
  // May be null or empty, in which case the event text is the local name alone.
  const XMLCh *prefix_;
  const XMLCh *localname_;
};

#endif
