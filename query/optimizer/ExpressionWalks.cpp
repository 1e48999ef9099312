// The walks of the type-operation, FLWOR filtering and ordering, map and
// scope nodes in the visitor passes: the default walk over each kind's
// children, its release, its copy, and the static typer's rules for the
// kinds whose operands are typed in a scope of their own (treat as with a
// function conversion, instance of, map, where and order by).
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
#include "optimizer/ASTVisitor.hpp"
#include "optimizer/StaticTyper.hpp"

#include <functional>
#include <string>

#include "ast/OrderByTuple.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XPath1CompatConvertFunctionArg.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQFunctionConversion.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "ast/XQCastAs.hpp"
#include "ast/XQCastableAs.hpp"
#include "ast/XQInstanceOf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQOrderingChange.hpp"
#include "ast/XQPromoteAnyURI.hpp"
#include "ast/XQPromoteNumeric.hpp"
#include "ast/XQPromoteUntyped.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQTypeswitch.hpp"
#include "ast/XQValidate.hpp"
#include "schema/SequenceType.hpp"
#include "functions/XQFunction.hpp"
#include "functions/XQFunctionCall.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableTypeStore.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/FunctionRefImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"

// ------------------------------------------------------------ default walks

// Kinds with one operand reached through getExpression/setExpression.
#define VINTREL_WALK_EXPRESSION(Name, Class)                                  \
  ASTNode *ASTVisitor::optimize##Name(Class *item)                            \
  {                                                                           \
    item->setExpression(optimize(const_cast<ASTNode *>(item->getExpression()))); \
    return item;                                                              \
  }
// Each operand goes to the pass without a null test, and whatever the pass answers is stored back.
// A pass therefore replaces, copies or frees an operand through its return value alone.
VINTREL_WALK_EXPRESSION(InstanceOf, XQInstanceOf)
VINTREL_WALK_EXPRESSION(CastableAs, XQCastableAs)
VINTREL_WALK_EXPRESSION(CastAs, XQCastAs)
VINTREL_WALK_EXPRESSION(XPath1CompatConvertFunctionArg, XPath1CompatConvertFunctionArg)
VINTREL_WALK_EXPRESSION(PromoteUntyped, XQPromoteUntyped)
VINTREL_WALK_EXPRESSION(PromoteNumeric, XQPromoteNumeric)
VINTREL_WALK_EXPRESSION(PromoteAnyURI, XQPromoteAnyURI)
VINTREL_WALK_EXPRESSION(Atomize, XQAtomize)
VINTREL_WALK_EXPRESSION(NamespaceBinding, XQNamespaceBinding)
VINTREL_WALK_EXPRESSION(Validate, XQValidate)

ASTNode *ASTVisitor::optimizeFunctionConversion(XQFunctionConversion *item)
{
  // A conversion can stand without an operand. The default optimize reads the node's type at once,
  // so a null must not reach it.
  if(item->getExpression() != 0) item->setExpression(optimize(item->getExpression()));
  return item;
}
#undef VINTREL_WALK_EXPRESSION

ASTNode *ASTVisitor::optimizeTreatAs(XQTreatAs *item)
{
  item->setExpression(optimize(item->getExpression()));
  // The conversion is a second tree hanging from this node and may be absent. A pass that skipped
  // it would leave it uncopied or unreleased.
  if(item->getFuncConvert() != 0) item->setFuncConvert(optimize(item->getFuncConvert()));
  return item;
}

ASTNode *ASTVisitor::optimizeTypeswitch(XQTypeswitch *item)
{
  item->setExpression(optimize(item->getExpression()));
  XQTypeswitch::Cases *cases = item->getCases();
  // A case is not a node itself, so the pass never sees it. The case object stays in place and
  // only its expression is exchanged; the default case is held outside the vector and needs its
  // own step.
  for(XQTypeswitch::Cases::iterator i = cases->begin(); i != cases->end(); ++i)
    (*i)->setExpression(optimize((*i)->getExpression()));
  item->getDefaultCase()->setExpression(optimize(item->getDefaultCase()->getExpression()));
  return item;
}

ASTNode *ASTVisitor::optimizeFunction(XQFunction *item)
{
  VectorOfASTNode &args = item->getArguments();
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i) *i = optimize(*i);
  return item;
}

ASTNode *ASTVisitor::optimizeFunctionCall(XQFunctionCall *item)
{
  VectorOfASTNode &args = *item->getArguments();
  // Slots can be null, and a null slot is kept rather than removed, so the remaining arguments
  // keep their positions.
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i)
    if(*i != 0) *i = optimize(*i);
  return item;
}

ASTNode *ASTVisitor::optimizeFunctionRef(XQFunctionRef *item)
{
  if(item->getInstance() != 0) item->setInstance(optimize(item->getInstance()));
  return item;
}

ASTNode *ASTVisitor::optimizeUserFunction(XQUserFunctionInstance *item)
{
  // The qualified call goes round any override of optimizeFunction in the pass. The copier depends
  // on this: its own optimizeFunction throws, so a virtual call here would make every user
  // function call impossible to copy.
  return ASTVisitor::optimizeFunction(item);
}

ASTNode *ASTVisitor::optimizeInlineFunction(XQInlineFunction *item)
{
  if(item->getInstance() != 0) item->setInstance(optimize(item->getInstance()));
  return item;
}

ASTNode *ASTVisitor::optimizeFunctionDeref(XQFunctionDeref *item)
{
  item->setExpression(optimize(item->getExpression()));
  VectorOfASTNode *args = item->getArguments();
  // A missing argument vector is distinct from an empty one, and both leave nothing to walk after
  // the function expression.
  if(args != 0)
    for(VectorOfASTNode::iterator i = args->begin(); i != args->end(); ++i) *i = optimize(*i);
  return item;
}

ASTNode *ASTVisitor::optimizeOrderingChange(XQOrderingChange *item)
{
  item->setExpr(optimize(item->getExpr()));
  return item;
}

ASTNode *ASTVisitor::optimizeMap(XQMap *item)
{
  item->setArg1(optimize(item->getArg1()));
  item->setArg2(optimize(item->getArg2()));
  return item;
}

TupleNode *ASTVisitor::optimizeWhereTuple(WhereTuple *item)
{
  // The parent is the clause before this one, so the recursion runs to the start of the chain
  // first and the expressions are then visited from the earliest clause to the latest.
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(item->getExpression()));
  return item;
}

TupleNode *ASTVisitor::optimizeOrderByTuple(OrderByTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(item->getExpression()));
  return item;
}

// ------------------------------------------------------------------ release

namespace {

// The analysis and the memory manager are both reached through the node, so they are used before
// its block is given back. The null answer is what the parent's setter then stores, which leaves
// no pointer to the freed child.
ASTNode *releaseNode(ASTNode *item)
{
  ASTNodeImpl *node = static_cast<ASTNodeImpl *>(item);
  node->getStaticAnalysis().clear();
  node->getMemoryManager()->deallocate(node);
  return 0;
}

// Unlike a node, a clause has no analysis cleared here. A clause kind that holds one must clear it
// before calling this.
TupleNode *releaseClause(TupleNode *item)
{
  item->getMemoryManager()->deallocate(item);
  return 0;
}

}

// The qualified call runs the default walk, whose calls to optimize release the children and store
// null in their place. An unqualified call would come straight back to this method and never end.
// The node goes last because the walk still writes into it.
#define VINTREL_RELEASE_PLAIN(Name, Class)          \
  ASTNode *ASTReleaser::optimize##Name(Class *item) \
  {                                                 \
    ASTVisitor::optimize##Name(item);               \
    return releaseNode(item);                       \
  }
VINTREL_RELEASE_PLAIN(InstanceOf, XQInstanceOf)
VINTREL_RELEASE_PLAIN(CastableAs, XQCastableAs)
VINTREL_RELEASE_PLAIN(CastAs, XQCastAs)
VINTREL_RELEASE_PLAIN(TreatAs, XQTreatAs)
VINTREL_RELEASE_PLAIN(OrderingChange, XQOrderingChange)
VINTREL_RELEASE_PLAIN(XPath1CompatConvertFunctionArg, XPath1CompatConvertFunctionArg)
VINTREL_RELEASE_PLAIN(PromoteUntyped, XQPromoteUntyped)
VINTREL_RELEASE_PLAIN(PromoteNumeric, XQPromoteNumeric)
VINTREL_RELEASE_PLAIN(PromoteAnyURI, XQPromoteAnyURI)
VINTREL_RELEASE_PLAIN(Atomize, XQAtomize)
VINTREL_RELEASE_PLAIN(NamespaceBinding, XQNamespaceBinding)
VINTREL_RELEASE_PLAIN(Validate, XQValidate)
VINTREL_RELEASE_PLAIN(FunctionConversion, XQFunctionConversion)
VINTREL_RELEASE_PLAIN(FunctionRef, XQFunctionRef)
VINTREL_RELEASE_PLAIN(InlineFunction, XQInlineFunction)
#undef VINTREL_RELEASE_PLAIN

ASTNode *ASTReleaser::optimizeTypeswitch(XQTypeswitch *item)
{
  // The walk frees the case expressions but not the case objects, which were allocated one by one.
  // With two cases and a default, the calls to deallocate are three for the cases, one for the
  // vector object and one for the node.
  ASTVisitor::optimizeTypeswitch(item);
  XPath2MemoryManager *mm = item->getMemoryManager();
  XQTypeswitch::Cases *cases = item->getCases();
  for(XQTypeswitch::Cases::iterator i = cases->begin(); i != cases->end(); ++i) mm->deallocate(*i);
  mm->deallocate(item->getDefaultCase());
  // Swapping with an empty temporary hands it the vector's storage, which is freed when the
  // temporary dies at the end of the statement. This has to come before the vector object itself
  // is given back, since that object holds the pointer to the storage.
  XQTypeswitch::Cases(cases->get_allocator()).swap(*cases);
  mm->deallocate(cases);
  return releaseNode(item);
}

ASTNode *ASTReleaser::optimizeFunction(XQFunction *item)
{
  ASTVisitor::optimizeFunction(item);
  VectorOfASTNode &args = item->getArguments();
  // The argument vector is held by the node as a member, so only its storage is freed here; its
  // own block goes with the node.
  VectorOfASTNode(args.get_allocator()).swap(args);
  return releaseNode(item);
}

ASTNode *ASTReleaser::optimizeFunctionCall(XQFunctionCall *item)
{
  // Arguments handed to the implementing node are null here.
  VectorOfASTNode *args = item->getArguments();
  // The null answers are not stored back, because the vector is emptied right after. Null slots
  // need no test, since the releaser's optimize accepts them.
  for(VectorOfASTNode::iterator i = args->begin(); i != args->end(); ++i) optimize(*i);
  VectorOfASTNode(args->get_allocator()).swap(*args);
  // This vector was allocated apart from the node, so after its storage its own block must be
  // returned as well.
  item->getMemoryManager()->deallocate(args);
  return releaseNode(item);
}

ASTNode *ASTReleaser::optimizeFunctionDeref(XQFunctionDeref *item)
{
  ASTVisitor::optimizeFunctionDeref(item);
  VectorOfASTNode *args = item->getArguments();
  // The walk has already released the arguments and left nulls in their slots; what remains is the
  // storage and the separately allocated vector, if there is one.
  if(args != 0) {
    VectorOfASTNode(args->get_allocator()).swap(*args);
    item->getMemoryManager()->deallocate(args);
  }
  return releaseNode(item);
}

ASTNode *ASTReleaser::optimizeUserFunction(XQUserFunctionInstance *item)
{
  // This is the releaser's own optimizeFunction, so the arguments, their storage and the node are
  // all released there. The function definition is not touched, as other calls may refer to it.
  return optimizeFunction(item);
}

ASTNode *ASTReleaser::optimizeMap(XQMap *item)
{
  ASTVisitor::optimizeMap(item);
  // The map holds a second analysis, for the mapped item. The final step clears only the node's
  // own, so the entries of this one would otherwise stay behind.
  item->getVarSRC().clear();
  return releaseNode(item);
}

TupleNode *ASTReleaser::optimizeWhereTuple(WhereTuple *item)
{
  ASTVisitor::optimizeWhereTuple(item);
  return releaseClause(item);
}

TupleNode *ASTReleaser::optimizeOrderByTuple(OrderByTuple *item)
{
  ASTVisitor::optimizeOrderByTuple(item);
  // The clause's final step clears no analysis, so this one has to give back its entries while the
  // clause still exists.
  item->getUsedSRC().clear();
  return releaseClause(item);
}

// --------------------------------------------------------------------- copy

namespace {

// The analysis is taken from the original node and not worked out from the copied children, so the
// copy carries the same static type without being typed again.
ASTNode *finish(ASTNodeImpl *result, const ASTNode *from)
{
  result->setLocationInfo(from);
  result->getStaticAnalysis().copy(from->getStaticAnalysis());
  return result;
}

// The tuple bounds are carried over by value, because nothing in the copying walk computes them
// from the parent clause.
TupleNode *finishClause(TupleNode *result, const TupleNode *from)
{
  result->setLocationInfo(from);
  result->setMin(from->getMin());
  result->setMax(from->getMax());
  return result;
}

}

ASTNode *ASTCopier::optimizeInstanceOf(XQInstanceOf *item)
{
  // The constructor receives the original's operand, so for a moment both nodes point to it. The
  // walk must then be given the new node: it puts a copy in the operand's place there. Given the
  // original instead, it would write the copy into the source tree and leave the operand shared.
  // The other copies below follow the same order.
  XQInstanceOf *result = new(mm_) XQInstanceOf(item->getExpression(), item->getSequenceType(), mm_);
  ASTVisitor::optimizeInstanceOf(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeCastableAs(XQCastableAs *item)
{
  // The primitive flag and the type index go through the constructor, because neither the walk nor
  // the final step sets them.
  XQCastableAs *result = new(mm_) XQCastableAs(item->getExpression(), item->getSequenceType(),
                                               item->getIsPrimitive(), item->getTypeIndex(), mm_);
  ASTVisitor::optimizeCastableAs(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeCastAs(XQCastAs *item)
{
  XQCastAs *result = new(mm_) XQCastAs(item->getExpression(), item->getSequenceType(), item->getIsPrimitive(),
                                       item->getTypeIndex(), mm_);
  ASTVisitor::optimizeCastAs(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeTreatAs(XQTreatAs *item)
{
  // Operand and conversion are both shared until the walk replaces them. A null conversion stays
  // null, since the walk skips it.
  XQTreatAs *result = new(mm_) XQTreatAs(item->getExpression(), item->getSequenceType(), item->getErrorCode(),
                                         item->getDoTypeCheck(), item->getDoCardinalityCheck(),
                                         item->getFuncConvert(), item->getTreatType(), item->getIsExact(), mm_);
  ASTVisitor::optimizeTreatAs(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeTypeswitch(XQTypeswitch *item)
{
  // The vector and each case object are made anew, not shared, because the walk writes the copied
  // expressions into the cases. With shared cases it would change the given tree, and releasing
  // both trees would free the same blocks twice.
  XQTypeswitch::Cases *cases =
    new(mm_->allocate(sizeof(XQTypeswitch::Cases))) XQTypeswitch::Cases(XQTypeswitch::Cases::allocator_type(mm_));
  const XQTypeswitch::Cases *from = item->getCases();
  for(XQTypeswitch::Cases::const_iterator i = from->begin(); i != from->end(); ++i) {
    XQTypeswitch::Case *c = new(mm_) XQTypeswitch::Case((*i)->getQName(), (*i)->getURI(), (*i)->getName(),
                                                        (*i)->getSequenceType(), (*i)->getExpression());
    // Each case has a location of its own, which the final step does not reach, as it sets only
    // that of the typeswitch node.
    c->setLocationInfo(*i);
    cases->push_back(c);
  }
  const XQTypeswitch::Case *d = item->getDefaultCase();
  XQTypeswitch::Case *defaultCase =
    new(mm_) XQTypeswitch::Case(d->getQName(), d->getURI(), d->getName(), d->getSequenceType(), d->getExpression());
  defaultCase->setLocationInfo(d);
  XQTypeswitch *result = new(mm_) XQTypeswitch(item->getExpression(), cases, defaultCase, mm_);
  ASTVisitor::optimizeTypeswitch(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeFunction(XQFunction *item)
{
  // Built-in functions are rebuilt by their factories, which this copier
  // does not reach.
  throw ASTException(u"ASTCopier::copy", u"This kind of expression cannot be copied [err:VINTREL]", item, __FILE__,
                     __LINE__);
}

ASTNode *ASTCopier::optimizeFunctionCall(XQFunctionCall *item)
{
  // Only the pointers are copied here; the walk then replaces each by a copy of its argument. Null
  // slots stay null in the new vector, since the walk passes over them.
  VectorOfASTNode *args = new(mm_->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(*item->getArguments(),
                                                                                     VintrelAllocator<ASTNode *>(mm_));
  XQFunctionCall *result = new(mm_) XQFunctionCall(item->getQName(), args, mm_);
  ASTVisitor::optimizeFunctionCall(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeOrderingChange(XQOrderingChange *item)
{
  XQOrderingChange *result = new(mm_) XQOrderingChange(item->getOrderingValue(), item->getExpr(), mm_);
  ASTVisitor::optimizeOrderingChange(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeXPath1CompatConvertFunctionArg(XPath1CompatConvertFunctionArg *item)
{
  XPath1CompatConvertFunctionArg *result =
    new(mm_) XPath1CompatConvertFunctionArg(item->getExpression(), item->getSequenceType(), mm_);
  ASTVisitor::optimizeXPath1CompatConvertFunctionArg(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizePromoteUntyped(XQPromoteUntyped *item)
{
  XQPromoteUntyped *result = new(mm_) XQPromoteUntyped(item->getExpression(), item->getTypeURI(),
                                                       item->getTypeName(), item->getIsPrimitive(),
                                                       item->getTypeIndex(), mm_);
  ASTVisitor::optimizePromoteUntyped(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizePromoteNumeric(XQPromoteNumeric *item)
{
  XQPromoteNumeric *result = new(mm_) XQPromoteNumeric(item->getExpression(), item->getTypeURI(),
                                                       item->getTypeName(), item->getTypeIndex(), mm_);
  ASTVisitor::optimizePromoteNumeric(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizePromoteAnyURI(XQPromoteAnyURI *item)
{
  XQPromoteAnyURI *result =
    new(mm_) XQPromoteAnyURI(item->getExpression(), item->getTypeURI(), item->getTypeName(), mm_);
  ASTVisitor::optimizePromoteAnyURI(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeAtomize(XQAtomize *item)
{
  XQAtomize *result = new(mm_) XQAtomize(item->getExpression(), item->getDoPSVI(), mm_);
  ASTVisitor::optimizeAtomize(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeNamespaceBinding(XQNamespaceBinding *item)
{
  XQNamespaceBinding *result = new(mm_) XQNamespaceBinding(item->getNamespaces(), item->getExpression(), mm_);
  ASTVisitor::optimizeNamespaceBinding(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeValidate(XQValidate *item)
{
  XQValidate *result = new(mm_) XQValidate(item->getExpression(), item->getMode(), mm_);
  ASTVisitor::optimizeValidate(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeFunctionConversion(XQFunctionConversion *item)
{
  XQFunctionConversion *result = new(mm_) XQFunctionConversion(item->getExpression(), item->getSequenceType(), mm_);
  ASTVisitor::optimizeFunctionConversion(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeFunctionRef(XQFunctionRef *item)
{
  // The URI, name and argument count identify the function, while the instance is a tree of its
  // own that the walk copies when there is one.
  XQFunctionRef *result =
    new(mm_) XQFunctionRef(item->getURI(), item->getName(), item->getNumArgs(), item->getInstance(), mm_);
  ASTVisitor::optimizeFunctionRef(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeFunctionDeref(XQFunctionDeref *item)
{
  // An absent vector is kept absent in the copy, so a later test for null gives the same result on
  // both trees.
  VectorOfASTNode *args = 0;
  if(item->getArguments() != 0)
    args = new(mm_->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(*item->getArguments(),
                                                                      VintrelAllocator<ASTNode *>(mm_));
  XQFunctionDeref *result = new(mm_) XQFunctionDeref(item->getExpression(), args, mm_);
  ASTVisitor::optimizeFunctionDeref(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeUserFunction(XQUserFunctionInstance *item)
{
  // The definition is passed on as the same pointer and the walk visits only the arguments. The
  // function's body is therefore not copied, and a recursive function cannot make the copying
  // endless.
  XQUserFunctionInstance *result = new(mm_) XQUserFunctionInstance(item->getFunctionDefinition(),
                                                                   item->getArguments(), mm_);
  ASTVisitor::optimizeUserFunction(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeInlineFunction(XQInlineFunction *item)
{
  // The user function is shared with the original; only the instance, a call over placeholder
  // parameters, is copied by the walk.
  XQInlineFunction *result =
    new(mm_) XQInlineFunction(item->getUserFunction(), item->getNumArgs(), item->getInstance(), mm_);
  ASTVisitor::optimizeInlineFunction(result);
  return finish(result, item);
}

ASTNode *ASTCopier::optimizeMap(XQMap *item)
{
  // A null name means that the mapped item is the context item, a name that it is bound to a
  // variable. The choice of constructor keeps this difference, on which the typing of the second
  // operand depends.
  XQMap *result = item->getName() == 0
                    ? new(mm_) XQMap(item->getArg1(), item->getArg2(), mm_)
                    : new(mm_) XQMap(item->getArg1(), item->getArg2(), item->getURI(), item->getName(), mm_);
  ASTVisitor::optimizeMap(result);
  // The analysis of the mapped item is separate from the node's own, so the final step would leave
  // it empty.
  result->getVarSRC().copy(item->getVarSRC());
  return finish(result, item);
}

TupleNode *ASTCopier::optimizeWhereTuple(WhereTuple *item)
{
  // Through the parent, the walk copies the whole chain of earlier clauses before the condition,
  // so one call on the last clause copies them all.
  WhereTuple *result = new(mm_) WhereTuple(item->getParent(), item->getExpression(), mm_);
  ASTVisitor::optimizeWhereTuple(result);
  return finishClause(result, item);
}

TupleNode *ASTCopier::optimizeOrderByTuple(OrderByTuple *item)
{
  OrderByTuple *result = new(mm_) OrderByTuple(item->getParent(), item->getExpression(), item->getModifiers(),
                                               item->getCollation(), mm_);
  ASTVisitor::optimizeOrderByTuple(result);
  // This analysis belongs to the clause and is not covered by the final step, which carries over
  // only the location and the bounds.
  result->getUsedSRC().copy(item->getUsedSRC());
  return finishClause(result, item);
}

// ------------------------------------------------------------ static typing

ASTNode *StaticTyper::optimizeInstanceOf(XQInstanceOf *item)
{
  // Typing the operand can throw a type mismatch. The setter has then not run, so the handler
  // still finds the earlier operand in the node and can ask for its analysis.
  try {
    item->setExpression(optimize(item->getExpression()));
  }
  catch(const XPath2TypeMatchException &) {
    // The treat-as check can never pass: the answer is false, unless the
    // operand must be evaluated all the same.
    const StaticAnalysis &operand = item->getExpression()->getStaticAnalysis();
    // Without a context no literal can be built or resolved. When folding is ruled out, the node
    // stays as it was, with its operand still there to be evaluated.
    if(context_ == 0 || operand.isNoFoldingForced()) return item;
    XPath2MemoryManager *mm = context_->getMemoryManager();
    // The literal is made while the node still exists, because it is handed the node; the node and
    // its operand are released only afterwards. The new literal has not been resolved or typed
    // yet, so it goes through both before it takes the node's place.
    ASTNode *result = XQLiteral::create(false, mm, item);
    item->release();
    result = result->staticResolution(context_);
    return optimize(result);
  }
  return item;
}

ASTNode *StaticTyper::optimizeTreatAs(XQTreatAs *item)
{
  // The operand is typed before the scope below opens, so it cannot see the variable that is meant
  // for the conversion alone.
  item->setExpression(optimize(item->getExpression()));
  if(item->getFuncConvert() != 0) {
    if(context_ != 0) {
      AutoMessageListenerReset listenerReset(context_, 0);
      AutoVarTypeScope scope(context_);
      StaticAnalysis funcVar(context_->getMemoryManager());
      // The conversion refers to its input through a reserved variable. It is declared as exactly
      // one function, and this has to happen before the conversion is typed, or the reference
      // would find no type in this scope.
      funcVar.getStaticType() = StaticType(StaticType::FUNCTION_TYPE, 1, 1);
      scope.store()->declareVar(0, XQTreatAs::funcVarName, funcVar);
      item->setFuncConvert(optimize(item->getFuncConvert()));
    }
    else {
      // With no context there is no variable store to declare anything in, so the conversion is
      // only walked.
      item->setFuncConvert(optimize(item->getFuncConvert()));
    }
  }
  return item;
}

ASTNode *StaticTyper::optimizeMap(XQMap *item)
{
  // The first operand comes first because the type of the mapped item is derived from it.
  item->setArg1(optimize(item->getArg1()));
  StaticAnalysis &varSrc = item->getVarSRC();
  // Results of an earlier typing of the same node are dropped before the analysis is filled again.
  varSrc.clear();
  // The mapped item: one item of the first operand's kinds.
  varSrc.getStaticType() = item->getArg1()->getStaticAnalysis().getStaticType();
  // The second operand is evaluated for one item at a time. If the first operand yields zero or
  // more integers, the mapped item is therefore typed as exactly one integer.
  varSrc.getStaticType().setCardinality(1, 1);
  varSrc.setProperties(0x7F);

  if(context_ == 0) {
    item->setArg2(optimize(item->getArg2()));
    return item;
  }
  // A named map declares its variable and leaves the context item alone; an unnamed one changes
  // the context item's type instead. Either setting lasts for the second operand only, as the
  // guard ends with its block.
  if(item->getName() != 0) {
    AutoVarTypeScope scope(context_);
    scope.store()->declareVar(item->getURI(), item->getName(), varSrc);
    item->setArg2(optimize(item->getArg2()));
  }
  else {
    AutoContextItemTypeReset typeReset(context_, varSrc.getStaticType());
    item->setArg2(optimize(item->getArg2()));
  }
  return item;
}

ASTNode *StaticTyper::optimizeTypeswitch(XQTypeswitch *item)
{
  item->setExpression(optimize(item->getExpression()));
  const StaticAnalysis &operand = item->getExpression()->getStaticAnalysis();

  XQTypeswitch::Cases *cases = item->getCases();
  // The bound is inclusive so that the last round handles the default case. With two cases, rounds
  // 0 and 1 take them from the vector and round 2 takes the default; with an empty vector, round 0
  // is already the default.
  for(size_t i = 0; i <= cases->size(); ++i) {
    XQTypeswitch::Case *c = i < cases->size() ? (*cases)[i] : item->getDefaultCase();
    // If the variable is not used, its type cannot affect the case's expression, so no analysis or
    // scope is set up for it.
    if(context_ == 0 || !c->isVariableUsed()) {
      c->setExpression(optimize(c->getExpression()));
      continue;
    }
    // The variable holds the operand's value, narrowed by the case's type.
    StaticAnalysis varSrc(operand, context_->getMemoryManager());
    // Each round starts from a fresh copy of the operand's analysis, so the narrowing done for one
    // case does not carry over to the next. A case without a sequence type keeps the operand's
    // full type.
    if(c->getSequenceType() != 0) {
      StaticType caseType;
      bool isExact = false;
      c->getSequenceType()->getStaticType(caseType, context_, isExact, c);
      varSrc.getStaticType() &= caseType;
    }
    // The scope ends with the round, so the variable of one case is not visible in the expression
    // of another.
    AutoVarTypeScope scope(context_);
    scope.store()->declareVar(c->getURI(), c->getName(), varSrc);
    c->setExpression(optimize(c->getExpression()));
  }
  return item;
}

namespace {

// Types `instance`, a call over the placeholder parameters, with the
// placeholders declared as any value.
template <class Owner>
void typePlaceholderCall(Owner *item, StaticContext *context, const std::function<ASTNode *(ASTNode *)> &visit)
{
  // There may be no instance, and then there is nothing to type. Without a context the instance is
  // still visited, but no placeholders can be declared.
  if(item->getInstance() == 0) return;
  if(context == 0) {
    item->setInstance(visit(item->getInstance()));
    return;
  }
  XPath2MemoryManager *mm = context->getMemoryManager();
  AutoVarTypeScope scope(context);
  StaticAnalysis param(mm);
  // The arguments of the later call are not known here, so each parameter is typed as zero or more
  // items of any kind.
  param.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
  for(unsigned int i = 0; i < item->getNumArgs(); ++i) {
    // The name is the common prefix followed by the position: two arguments give the prefix with 0
    // and the prefix with 1. It has to match the name used inside the instance. The digits are
    // plain ASCII, so widening each char is exact. The local string dies with the round, hence the
    // pooled string for the declaration.
    std::u16string name = FunctionRefImpl::argVarPrefix;
    for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
    scope.store()->declareVar(0, mm->getPooledString(name.c_str()), param);
  }
  // The visit comes while the scope is still open, as the placeholders are visible only until this
  // function returns.
  item->setInstance(visit(item->getInstance()));
}

}

ASTNode *StaticTyper::optimizeInlineFunction(XQInlineFunction *item)
{
  // The template is a free function shared by both kinds of owner, so the typer's own optimize is
  // handed to it as a callback.
  typePlaceholderCall(item, context_, [this](ASTNode *n) { return optimize(n); });
  return item;
}

ASTNode *StaticTyper::optimizeFunctionRef(XQFunctionRef *item)
{
  typePlaceholderCall(item, context_, [this](ASTNode *n) { return optimize(n); });
  return item;
}

TupleNode *StaticTyper::optimizeWhereTuple(WhereTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  // The earlier clauses are visited in every phase, but the condition only in the setup phase;
  // otherwise it stays as it is.
  if(setupPhase_) item->setExpression(optimize(item->getExpression()));
  return item;
}

TupleNode *StaticTyper::optimizeOrderByTuple(OrderByTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  if(setupPhase_) {
    // The ordering applies to the key expression alone, since the parent was visited before the
    // guard was set. If the UNSTABLE bit is among the modifiers, the key is typed as unordered,
    // otherwise as ordered, whatever the surrounding setting is.
    AutoNodeSetOrderingReset orderReset(context_, (item->getModifiers() & OrderByTuple::UNSTABLE)
                                                    ? StaticContext::ORDERING_UNORDERED
                                                    : StaticContext::ORDERING_ORDERED);
    item->setExpression(optimize(item->getExpression()));
  }
  return item;
}
