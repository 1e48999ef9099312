// ASTCopier: construction of each node kind from the given node's fields,
// followed by the default walk over the new node, the location and the
// static analysis.
#include "optimizer/ASTCopier.hpp"

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQOperator.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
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

namespace {

// The last steps of every node's copy.
ASTNode *finish(ASTNodeImpl *result, const ASTNode *from)
{
  result->setLocationInfo(from);
  result->getStaticAnalysis().copy(from->getStaticAnalysis());
  return result;
}

TupleNode *finishClause(TupleNode *result, const TupleNode *from)
{
  result->setLocationInfo(from);
  result->setMin(from->getMin());
  result->setMax(from->getMax());
  return result;
}

void cannotCopy(const LocationInfo *item)
{
  throw ASTException(u"ASTCopier::copy", u"This kind of expression cannot be copied [err:VINTREL]", item,
                     __FILE__, __LINE__);
}

} // namespace

ASTNode *ASTCopier::optimizeLiteral(XQLiteral *item)
{
  XQLiteral *result = new(mm_) XQLiteral(item->getTypeURI(), item->getTypeName(), item->getValue(),
                                         item->getPrimitiveType(), mm_);
  ASTVisitor::optimizeLiteral(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeNumericLiteral(XQNumericLiteral *item)
{
  XQNumericLiteral *result = new(mm_) XQNumericLiteral(item->getTypeURI(), item->getTypeName(), item->getValue(),
                                                       item->getPrimitiveType(), mm_);
  ASTVisitor::optimizeNumericLiteral(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeQNameLiteral(XQQNameLiteral *item)
{
  XQQNameLiteral *result = new(mm_) XQQNameLiteral(item->getTypeURI(), item->getTypeName(), item->getURI(),
                                                   item->getPrefix(), item->getLocalname(), mm_);
  ASTVisitor::optimizeQNameLiteral(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeSequence(XQSequence *item)
{
  XQSequence *result = new(mm_) XQSequence(item->getChildren(), mm_);
  ASTVisitor::optimizeSequence(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeVariable(XQVariable *item)
{
  XQVariable *result = new(mm_) XQVariable(item->getURI(), item->getName(), mm_);
  ASTVisitor::optimizeVariable(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeIf(XQIf *item)
{
  XQIf *result = new(mm_) XQIf(item->getTest(), item->getWhenTrue(), item->getWhenFalse(), mm_);
  ASTVisitor::optimizeIf(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeOperator(XQOperator *item)
{
  // Operators are rebuilt by their class, recognised by the name pointer;
  // no operator class is known to this copier yet.
  cannotCopy(item);
  return 0;
}

ASTNode *ASTCopier::optimizeQuantified(XQQuantified *item)
{
  XQQuantified *result = new(mm_) XQQuantified(item->getQuantifierType(), item->getParent(), item->getExpression(),
                                               mm_);
  ASTVisitor::optimizeQuantified(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeEffectiveBooleanValue(XQEffectiveBooleanValue *item)
{
  XQEffectiveBooleanValue *result = new(mm_) XQEffectiveBooleanValue(item->getExpression(), mm_);
  ASTVisitor::optimizeEffectiveBooleanValue(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeReturn(XQReturn *item)
{
  XQReturn *result = new(mm_) XQReturn(item->getParent(), item->getExpression(), mm_);
  ASTVisitor::optimizeReturn(result);
  return finish(result, item);
}

// Kinds not built yet cannot be reconstructed; sharing them between the two
// trees would free them twice.
#define VINTREL_COPY_NOTHING(value, E, Name, Class)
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

TupleNode *ASTCopier::optimizeContextTuple(ContextTuple *item)
{
  ContextTuple *result = new(mm_) ContextTuple(mm_);
  ASTVisitor::optimizeContextTuple(result);
  return finishClause(result, item);
}

TupleNode *ASTCopier::optimizeForTuple(ForTuple *item)
{
  ForTuple *result = new(mm_) ForTuple(item->getParent(), item->getVarURI(), item->getVarName(), item->getPosURI(),
                                       item->getPosName(), item->getExpression(), mm_);
  ASTVisitor::optimizeForTuple(result);
  finishClause(result, item);
  result->getVarSRC().copy(item->getVarSRC());
  result->getPosSRC().copy(item->getPosSRC());
  return result;
}

TupleNode *ASTCopier::optimizeLetTuple(LetTuple *item)
{
  LetTuple *result = new(mm_) LetTuple(item->getParent(), item->getVarURI(), item->getVarName(),
                                       item->getExpression(), mm_);
  ASTVisitor::optimizeLetTuple(result);
  finishClause(result, item);
  result->getVarSRC().copy(item->getVarSRC());
  return result;
}
