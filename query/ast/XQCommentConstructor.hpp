// XQCommentConstructor: a comment from the string value of its value. In
// XQuery two adjacent hyphens or a final one are an error; from XSLT they
// are repaired with blanks.
#ifndef VINTREL_AST_XQCOMMENTCONSTRUCTOR_HPP
#define VINTREL_AST_XQCOMMENTCONSTRUCTOR_HPP

#include "ast/XQDOMConstructor.hpp"

class XQCommentConstructor : public XQDOMConstructor
{
public:
  // Adopts `value`, which the XSLT parser may set later.
  XQCommentConstructor(ASTNode *value, XPath2MemoryManager *memMgr, bool isXSLT = false);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  virtual const XMLCh *getNodeType() const;
  virtual ASTNode *getValue() const { return value_; }
  virtual void setValue(ASTNode *value) { value_ = value; }
  bool isXSLT() const { return isXSLT_; }

private:
  ASTNode *value_;
  bool isXSLT_;
};

#endif
