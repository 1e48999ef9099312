// XQPIConstructor: a processing instruction from a target (one string or
// untyped value that is an NCName other than any case of "xml") and the
// string value of its value, without leading whitespace and without "?>".
#ifndef VINTREL_AST_XQPICONSTRUCTOR_HPP
#define VINTREL_AST_XQPICONSTRUCTOR_HPP

#include "ast/XQDOMConstructor.hpp"

class XQPIConstructor : public XQDOMConstructor
{
public:
  // Adopts `name` (the target) and `value`; the XSLT parser may set them
  // later.
  XQPIConstructor(ASTNode *name, ASTNode *value, XPath2MemoryManager *memMgr, bool isXSLT = false);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  virtual const XMLCh *getNodeType() const;
  virtual ASTNode *getName() const { return name_; }
  virtual ASTNode *getValue() const { return value_; }
  virtual void setName(ASTNode *name) { name_ = name; }
  virtual void setValue(ASTNode *value) { value_ = value; }
  bool isXSLT() const { return isXSLT_; }

private:
  ASTNode *name_;
  ASTNode *value_;
  bool isXSLT_;
};

#endif
