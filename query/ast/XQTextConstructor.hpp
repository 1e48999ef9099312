// XQTextConstructor: a text node from the string value of its value; no
// node at all when the value is the empty sequence.
#ifndef VINTREL_AST_XQTEXTCONSTRUCTOR_HPP
#define VINTREL_AST_XQTEXTCONSTRUCTOR_HPP

#include "ast/XQDOMConstructor.hpp"

class XQTextConstructor : public XQDOMConstructor
{
public:
  // Adopts `value`.
  XQTextConstructor(ASTNode *value, XPath2MemoryManager *memMgr);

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

#endif
