// XQNamespaceConstructor: a namespace node (xsl:namespace) from a prefix
// and the string values of its value parts.
#ifndef VINTREL_AST_XQNAMESPACECONSTRUCTOR_HPP
#define VINTREL_AST_XQNAMESPACECONSTRUCTOR_HPP

#include "ast/XQDOMConstructor.hpp"

class XQNamespaceConstructor : public XQDOMConstructor
{
public:
  // Adopts both; either may be null until the XSLT parser sets it.
  XQNamespaceConstructor(ASTNode *name, VectorOfASTNode *children, XPath2MemoryManager *memMgr);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  virtual const XMLCh *getNodeType() const;
  virtual ASTNode *getName() const { return name_; }
  virtual const VectorOfASTNode *getChildren() const { return children_; }
  virtual void setName(ASTNode *name) { name_ = name; }
  void setChildren(VectorOfASTNode *children) { children_ = children; }

private:
  ASTNode *name_;
  VectorOfASTNode *children_;
};

#endif
