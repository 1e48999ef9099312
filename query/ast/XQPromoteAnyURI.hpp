// XQPromoteAnyURI: promotes xs:anyURI items to xs:string where xs:string is
// expected; for every other expected type the node removes itself.
#ifndef VINTREL_AST_XQPROMOTEANYURI_HPP
#define VINTREL_AST_XQPROMOTEANYURI_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class XQPromoteAnyURI : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows the type names.
  XQPromoteAnyURI(ASTNode *expr, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  const XMLCh *getTypeURI() const { return uri_; }
  const XMLCh *getTypeName() const { return name_; }

private:
  ASTNode *expr_;
  const XMLCh *uri_;
  const XMLCh *name_;
};

class PromoteAnyURIResult : public ResultImpl
{
public:
  // Takes over `parent`.
  PromoteAnyURIResult(const LocationInfo *location, AdoptedResult parent);

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
};

#endif
