// XQPromoteNumeric: promotes numeric items to xs:double or xs:float, the
// only two targets that numeric promotion reaches; for every other expected
// type the node removes itself.
#ifndef VINTREL_AST_XQPROMOTENUMERIC_HPP
#define VINTREL_AST_XQPROMOTENUMERIC_HPP

#include "ast/ASTNodeImpl.hpp"
#include "items/AnyAtomicType.hpp"
#include "runtime/ResultImpl.hpp"

class XQPromoteNumeric : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows the type names.
  XQPromoteNumeric(ASTNode *expr, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr);
  XQPromoteNumeric(ASTNode *expr, const XMLCh *uri, const XMLCh *name, AnyAtomicType::AtomicObjectType typeIndex,
                   XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  const XMLCh *getTypeURI() const { return uri_; }
  const XMLCh *getTypeName() const { return name_; }
  AnyAtomicType::AtomicObjectType getTypeIndex() const { return typeIndex_; }

private:
  ASTNode *expr_;
  const XMLCh *uri_;
  const XMLCh *name_;
  AnyAtomicType::AtomicObjectType typeIndex_;
};

class PromoteNumericResult : public ResultImpl
{
public:
  // Takes over `parent`.
  PromoteNumericResult(const LocationInfo *location, AdoptedResult parent,
                       AnyAtomicType::AtomicObjectType typeIndex);

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
  AnyAtomicType::AtomicObjectType typeIndex_;
};

#endif
