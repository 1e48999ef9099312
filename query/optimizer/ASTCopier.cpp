// ASTCopier: the entry points, the steps every node's copy ends with, and
// the refusal of the kinds that cannot be copied. Each built kind's copy is
// at the end of its own source file.
#include "optimizer/ASTCopier.hpp"

#include "ast/ASTNodeImpl.hpp"
#include "ast/TupleNode.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"

ASTNode *ASTCopier::copy(const ASTNode *item, DynamicContext *context)
{
  context_ = context;
  mm_ = context->getMemoryManager();
  return optimize(const_cast<ASTNode *>(item));
}

TupleNode *ASTCopier::copy(const TupleNode *item, DynamicContext *context)
{
  context_ = context;
  mm_ = context->getMemoryManager();
  return optimizeTupleNode(const_cast<TupleNode *>(item));
}

ASTNode *ASTCopier::finish(ASTNodeImpl *result, const ASTNode *from)
{
  result->setLocationInfo(from);
  result->getStaticAnalysis().copy(from->getStaticAnalysis());
  return result;
}

TupleNode *ASTCopier::finishClause(TupleNode *result, const TupleNode *from)
{
  result->setLocationInfo(from);
  result->setMin(from->getMin());
  result->setMax(from->getMax());
  return result;
}

void ASTCopier::cannotCopy(const LocationInfo *item)
{
  throw ASTException(u"ASTCopier::copy", u"This kind of expression cannot be copied [err:VINTREL]", item,
                     __FILE__, __LINE__);
}

// Kinds not built yet cannot be reconstructed; sharing them between the two
// trees would free them twice.
#define VINTREL_COPY_NOTHING(value, E, Name, Class, Header)
#define VINTREL_COPY_PENDING(value, E, Name) \
  ASTNode *ASTCopier::optimize##Name(ASTNode *item) \
  {                                                 \
    cannotCopy(item);                               \
    return 0;                                       \
  }
VINTREL_AST_KINDS(VINTREL_COPY_NOTHING, VINTREL_COPY_PENDING)
#undef VINTREL_COPY_PENDING

// Clause kinds not built yet: the same.
#define VINTREL_COPY_TUPLE_PENDING(value, E, Name)      \
  TupleNode *ASTCopier::optimize##Name(TupleNode *item) \
  {                                                     \
    cannotCopy(item);                                   \
    return 0;                                           \
  }
VINTREL_TUPLE_KINDS(VINTREL_COPY_NOTHING, VINTREL_COPY_TUPLE_PENDING)
#undef VINTREL_COPY_TUPLE_PENDING
#undef VINTREL_COPY_NOTHING
