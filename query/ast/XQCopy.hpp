// XQCopy: the xsl:copy instruction, a shallow copy of its expression's first
// item. An element becomes a new element of the same name (with its
// namespace nodes when copy-namespaces is on) whose content is the body; a
// document becomes a new document whose content is the body; any other
// node and any atomic value is copied as it is, and the body is not run.
// The new element is annotated xs:untyped.
#ifndef VINTREL_AST_XQCOPY_HPP
#define VINTREL_AST_XQCOPY_HPP

#include "ast/ASTNodeImpl.hpp"

class XQCopy : public ASTNodeImpl
{
public:
  explicit XQCopy(XPath2MemoryManager *memMgr);
  // Adopts `expr` and the body's nodes; copies the vector.
  XQCopy(ASTNode *expr, const VectorOfASTNode &children, bool copyNamespaces, bool inheritNamespaces,
         XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  virtual const VectorOfASTNode &getChildren() const { return children_; }
  virtual void setChildren(const VectorOfASTNode &children) { children_ = children; }

  // Sends the copy of `item`; answers null.
  RefCountPointer<EventGenerator> generateEventsImpl(const Item::Ptr &item, EventHandler *events,
                                                     DynamicContext *context, bool preserveNS,
                                                     bool preserveType) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  bool getCopyNamespaces() const { return copyNamespaces_; }
  void setCopyNamespaces(bool value) { copyNamespaces_ = value; }
  bool getInheritNamespaces() const { return inheritNamespaces_; }
  void setInheritNamespaces(bool value) { inheritNamespaces_ = value; }

private:
  ASTNode *expr_;
  VectorOfASTNode children_;
  bool copyNamespaces_;
  bool inheritNamespaces_;
};

#endif
