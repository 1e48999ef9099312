// XQCopyOf: the xsl:copy-of instruction, a deep copy of every item of its
// expression. Copies drop their type annotations (elements become
// xs:untyped, attributes xs:untypedAtomic) and keep their namespace nodes
// exactly when copy-namespaces is on, whatever the surrounding construction
// asks for.
#ifndef VINTREL_AST_XQCOPYOF_HPP
#define VINTREL_AST_XQCOPYOF_HPP

#include "ast/ASTNodeImpl.hpp"

class XQCopyOf : public ASTNodeImpl
{
public:
  explicit XQCopyOf(XPath2MemoryManager *memMgr);
  // Adopts `expr`.
  XQCopyOf(ASTNode *expr, bool copyNamespaces, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  bool getCopyNamespaces() const { return copyNamespaces_; }
  void setCopyNamespaces(bool value) { copyNamespaces_ = value; }

private:
  ASTNode *expr_;
  bool copyNamespaces_;
};

#endif
