// XQNamespaceBinding: an expression in the scope of namespace declarations
// that the static context does not hold (a direct constructor's namespace
// attributes, the declarations in scope in a stylesheet). While the operand
// is resolved and while it is evaluated, the context's namespace resolver is
// the binding's and the default element and type namespace is what that
// resolver binds to the empty prefix.
#ifndef VINTREL_AST_XQNAMESPACEBINDING_HPP
#define VINTREL_AST_XQNAMESPACEBINDING_HPP

#include <xercesc/dom/DOMXPathNSResolver.hpp>

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class XQNamespaceBinding : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows `namespaces`, which must outlive the node.
  XQNamespaceBinding(xercesc::DOMXPathNSResolver *namespaces, ASTNode *expr, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual Result iterateResult(AdoptedResult contextItems, DynamicContext *context) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  xercesc::DOMXPathNSResolver *getNamespaces() const { return namespaces_; }

private:
  ASTNode *expr_;
  xercesc::DOMXPathNSResolver *namespaces_;
};

// Pulls the operand's items with the binding's scope entered for each pull,
// since items are produced after the creating call has returned.
class NamespaceBindingResult : public ResultImpl
{
public:
  // Borrows `node`; takes over `parent`.
  NamespaceBindingResult(const XQNamespaceBinding *node, AdoptedResult parent);

  virtual Item::Ptr next(DynamicContext *context);

private:
  const XQNamespaceBinding *node_;
  Result parent_;
};

#endif
