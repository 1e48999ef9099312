// XQReturn: a whole FLWOR expression: the clause chain (through its last
// clause) and the return expression, evaluated once per tuple with that
// tuple's variables in scope.
#ifndef VINTREL_AST_XQRETURN_HPP
#define VINTREL_AST_XQRETURN_HPP

#include <memory>

#include "ast/ASTNodeImpl.hpp"
#include "ast/TupleResult.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "memory/SmallObjectPool.hpp"
#include "runtime/ResultImpl.hpp"

class TupleNode;
class XQDOMConstructor;
class XQNav;
class Multiply;

class XQReturn : public ASTNodeImpl
{
public:
  // Adopts the chain and the expression.
  XQReturn(TupleNode *parent, ASTNode *expr, XPath2MemoryManager *mm);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  TupleNode *getParent() const { return parent_; }
  void setParent(TupleNode *parent) { parent_ = parent; }
  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

private:
  TupleNode *parent_;
  ASTNode *expr_;
};

// The items of the return expression, tuple after tuple. Owns the chain of
// streams until the sequence ends.
class ReturnResult : public ResultImpl
{
public:
  ReturnResult(const XQReturn *ast, const TupleResult::Ptr &parent);

  Item::Ptr next(DynamicContext *context) override;
  // The items of every tuple left, each tuple's counted by its own result
  // (a path walked on records counts without making its items).
  long long count(DynamicContext *context) override;

  // A tuple's nodes of a path walked at once, at most ROOM of them.
  struct Walked
  {
    static const unsigned int ROOM = 8;
    FastXDMDocument::Ptr document;
    // Records, or with `attributes` attributes, of the document.
    const void *nodes[ROOM];
    bool attributes = false;

    VINTREL_SMALL_OBJECT_POOLED
  };

private:
  // The next of the walked nodes as an item; one must be left.
  Item::Ptr nextWalked();

  const XQReturn *ast_;
  TupleResult::Ptr parent_;
  Result returnResult_;
  // The return expression when it constructs a node, else null.
  const XQDOMConstructor *constructor_;
  // The return expression when it is a product, else null.
  const Multiply *product_;
  // The return expression when it is a path, else null: a walk of a few
  // nodes from the tuple's node is made at once into walked_ (made with
  // the result), its items made as they are read, without a result.
  const XQNav *navigation_;
  std::unique_ptr<Walked> walked_;
  // The walked nodes read, and those walked.
  unsigned int walkedNext_ = 0;
  unsigned int walkedCount_ = 0;
};

#endif
