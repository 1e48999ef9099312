// ASTCopier: a deep copy of a resolved and typed expression tree or clause
// chain, in a dynamic context's memory manager. For each node it constructs
// a new node from the given node's fields (with the given node's children
// still in place), lets the default walk replace every child by its copy,
// then copies the location and the static analysis. Static resolution and
// typing are not run on the copy. Strings and sequence types are shared
// with the given tree; the given tree is never modified. Each built kind's
// copy is at the end of the kind's own source file.
#ifndef VINTREL_OPTIMIZER_ASTCOPIER_HPP
#define VINTREL_OPTIMIZER_ASTCOPIER_HPP

#include "optimizer/ASTVisitor.hpp"

class ASTNodeImpl;
class DynamicContext;
class LocationInfo;
class XPath2MemoryManager;

class ASTCopier : public ASTVisitor
{
public:
  ASTCopier() : ASTVisitor(0), context_(0), mm_(0) {}

  // The caller owns the copy; it lives in `context`'s memory manager.
  ASTNode *copy(const ASTNode *item, DynamicContext *context);
  TupleNode *copy(const TupleNode *item, DynamicContext *context);

protected:
#define VINTREL_COPIER_BUILT(value, E, Name, Class, Header) virtual ASTNode *optimize##Name(Class *item);
#define VINTREL_COPIER_PENDING(value, E, Name) virtual ASTNode *optimize##Name(ASTNode *item);
  VINTREL_AST_KINDS(VINTREL_COPIER_BUILT, VINTREL_COPIER_PENDING)
#undef VINTREL_COPIER_BUILT
#undef VINTREL_COPIER_PENDING

#define VINTREL_COPIER_TUPLE_BUILT(value, E, Name, Class, Header) virtual TupleNode *optimize##Name(Class *item);
#define VINTREL_COPIER_TUPLE_PENDING(value, E, Name) virtual TupleNode *optimize##Name(TupleNode *item);
  VINTREL_TUPLE_KINDS(VINTREL_COPIER_TUPLE_BUILT, VINTREL_COPIER_TUPLE_PENDING)
#undef VINTREL_COPIER_TUPLE_BUILT
#undef VINTREL_COPIER_TUPLE_PENDING

  // The steps every copy ends with: the location and the analysis (of a
  // node), the location and the tuple bounds (of a clause). Answer `result`.
  static ASTNode *finish(ASTNodeImpl *result, const ASTNode *from);
  static TupleNode *finishClause(TupleNode *result, const TupleNode *from);
  // Raises ASTException "This kind of expression cannot be copied
  // [err:VINTREL]" located at `item`.
  [[noreturn]] static void cannotCopy(const LocationInfo *item);

  DynamicContext *context_;
  XPath2MemoryManager *mm_;
};

#endif
