// XQAttributeConstructor: an attribute from a name (a QName, given or
// computed) and the string values of its value parts. xml:id values are
// whitespace-collapsed and typed xs:ID; others are xs:untypedAtomic.
#ifndef VINTREL_AST_XQATTRIBUTECONSTRUCTOR_HPP
#define VINTREL_AST_XQATTRIBUTECONSTRUCTOR_HPP

#include "ast/XQDOMConstructor.hpp"

class XQAttributeConstructor : public XQDOMConstructor
{
public:
  // Adopts both; either may be null until the XSLT parser sets it.
  XQAttributeConstructor(ASTNode *name, VectorOfASTNode *children, XPath2MemoryManager *memMgr);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  virtual const XMLCh *getNodeType() const;
  virtual ASTNode *getName() const { return name_; }
  virtual const VectorOfASTNode *getChildren() const { return children_; }
  virtual void setName(ASTNode *name) { name_ = name; }
  void setChildren(VectorOfASTNode *children) { children_ = children; }

  // Folded into the name by the XSLT parser; null in a finished tree.
  ASTNode *namespaceExpr;

private:
  ASTNode *name_;
  VectorOfASTNode *children_;
};

#endif
