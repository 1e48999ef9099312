// XQTreatAs: resolution (with the function conversion of function-test
// targets), the static removal of checks that cannot fail, and evaluation
// through the lazy checks of the sequence type.
#include "ast/XQTreatAs.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include <string>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQVariable.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/MessageListener.hpp"
#include "context/StaticContext.hpp"
#include "context/VarStoreImpl.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/XQUserFunction.hpp"
#include "ast/FunctionRefImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "schema/SequenceType.hpp"
#include "exceptions/ErrorTable.hpp"

// Checks a value against a sequence type with a cardinality check and an item type check, either
// of which typing can switch off. Resolution derives treatType_ and isExact_ from the sequence
// type and, for a function test with a return type, builds funcConvert_; typing relies on the
// first two and must come later. createResult wraps the operand's result in the checks still on.
// FunctionConversionResult then binds each function item to a variable and evaluates funcConvert_
// to get its replacement.
const XMLCh XQTreatAs::err_XPTY0004[] = u"err:XPTY0004";
// staticTypingImpl compares error codes by address, so a caller that wants no lint warning must
// pass this very array; an equal string stored elsewhere would not match.
const XMLCh XQTreatAs::err_XPDY0050[] = u"err:XPDY0050";
// No name in a query can contain '#', so this variable cannot clash with one of the user's.
// buildFunctionConversion reads it and FunctionConversionResult::next sets it.
const XMLCh XQTreatAs::funcVarName[] = u"#funcVar";

XQTreatAs::XQTreatAs(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr, const XMLCh *errorCode)
  : ASTNodeImpl(TREAT_AS, memMgr), expr_(expr), seqType_(seqType),
    errorCode_(errorCode == 0 ? err_XPTY0004 : errorCode), doTypeCheck_(true), doCardinalityCheck_(true),
    funcConvert_(0), isExact_(false)
{
}

XQTreatAs::XQTreatAs(ASTNode *expr, SequenceType *seqType, const XMLCh *errorCode, bool doTypeCheck,
                     bool doCardinalityCheck, ASTNode *funcConvert, const StaticType &treatType, bool isExact,
                     XPath2MemoryManager *memMgr)
  : ASTNodeImpl(TREAT_AS, memMgr), expr_(expr), seqType_(seqType), errorCode_(errorCode),
    doTypeCheck_(doTypeCheck), doCardinalityCheck_(doCardinalityCheck), funcConvert_(funcConvert),
    treatType_(treatType), isExact_(isExact)
{
}

ASTNode *XQTreatAs::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  seqType_->staticResolution(context);

  const SequenceType::OccurrenceIndicator occ = seqType_->getOccurrenceIndicator();
  if(occ == SequenceType::EXACTLY_ONE || occ == SequenceType::ZERO_OR_ONE) {
    // At most one item has no order to keep.
    AutoNodeSetOrderingReset orderReset(context, StaticContext::ORDERING_UNORDERED);
    // The call stands in both branches because orderReset applies just while it is in scope.
    expr_ = expr_->staticResolution(context);
  }
  else {
    expr_ = expr_->staticResolution(context);
  }

  seqType_->getStaticType(treatType_, context, isExact_, this);

  const SequenceType::ItemType *itemType = seqType_->getItemType();
  // The item type may be null, and a function test without a return type declares nothing to
  // convert to; both leave funcConvert_ null.
  if(itemType != 0 && itemType->getItemTestType() == SequenceType::ItemType::FUNCTION_TEST &&
     itemType->getReturnType() != 0)
    funcConvert_ = buildFunctionConversion(context);
  return this;
}

ASTNode *XQTreatAs::staticTypingImpl(StaticContext *context)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.clear();
  const StaticType &actual = operand.getStaticType();
  // The match answers separately for item type and cardinality, and each answer controls its own
  // check below.
  StaticType::TypeMatch match = treatType_.matches(actual);

  src_.getStaticType() = treatType_;
  // An item that passes satisfies both the target and the operand's static type, so the result's
  // type is their intersection.
  src_.getStaticType() &= actual;
  src_.setProperties(operand.getProperties());
  src_.add(operand);

  // An updating operand leaves here with both flags untouched: no mismatch is raised and the node
  // stays in the tree.
  if(operand.isUpdating()) return this;

  // Returns before the flags are cleared, so even a check that matches ALWAYS stays on beside the
  // one that cannot match.
  if(deferMismatch_ && (match.type == StaticType::NEVER || match.cardinality == StaticType::NEVER)) return this;
  if(match.type == StaticType::NEVER || match.cardinality == StaticType::NEVER) {
    xercesc::XMLBuffer buf;
    buf.set(u"Expression does not match type ");
    seqType_->toBuffer(buf);
    buf.append(u" - the expression has a static type of ");
    actual.typeToBuf(buf);
    buf.append(u" [");
    buf.append(errorCode_);
    VINTREL_RAISE_TEXT(TypeMismatchWithCode, buf.getRawBuffer(), this);
  }

  if(context != 0 && context->getMessageListener() != 0 && context->getDoLintWarnings() &&
     errorCode_ != err_XPDY0050 &&
     (match.type == StaticType::DOUBTFUL || match.cardinality == StaticType::DOUBTFUL)) {
    xercesc::XMLBuffer buf;
    buf.set(u"The expression might not match type ");
    seqType_->toBuffer(buf);
    buf.append(u" - the expression has a static type of ");
    actual.typeToBuf(buf);
    context->getMessageListener()->warning(buf.getRawBuffer(), this);
  }

  // When treatType_ merely approximates the sequence type, ALWAYS does not prove that an item
  // passes the full test, hence isExact_. Cardinality needs no such condition. With an exact type
  // match of ALWAYS and a cardinality of DOUBTFUL, doTypeCheck_ is cleared, doCardinalityCheck_
  // stays and the node is kept.
  if(isExact_ && match.type == StaticType::ALWAYS) doTypeCheck_ = false;
  if(match.cardinality == StaticType::ALWAYS) doCardinalityCheck_ = false;

  // With nothing left to check, the operand takes this node's place.
  if(!doTypeCheck_ && !doCardinalityCheck_) return substitute(expr_);
  return this;
}

Result XQTreatAs::createResult(DynamicContext *context, int flags) const
{
  Result result = expr_->createResult(context, flags);
  // A null item type stands for the empty sequence, which needs the count check whatever the
  // occurrence indicator says. With an item type, ZERO_TO_MANY accepts every count and is skipped.
  if(doCardinalityCheck_ &&
     (seqType_->getItemType() == 0 || seqType_->getOccurrenceIndicator() != SequenceType::ZERO_TO_MANY))
    result = seqType_->occurrenceMatches(result, this, errorCode_);
  if(doTypeCheck_) {
    result = seqType_->typeMatches(result, this, errorCode_);
    // The conversion wraps the type check, so it sees items that have already passed as the
    // target's function type. It runs only while doTypeCheck_ is set.
    if(funcConvert_ != 0) result = new FunctionConversionResult(this, result, funcConvert_);
  }
  return result;
}

FunctionConversionResult::FunctionConversionResult(const LocationInfo *location, AdoptedResult parent,
                                                   const ASTNode *funcConvert)
  : ResultImpl(location), parent_(parent), funcConvert_(funcConvert)
{
}

// Items that are not functions, and the null at the end, pass through unchanged.
Item::Ptr FunctionConversionResult::next(DynamicContext *context)
{
  Item::Ptr item = parent_->next(context);
  if(item.notNull() && item->isFunction()) {
    VarStoreImpl scope(context->getMemoryManager(), context->getVariableStore());
    scope.setVar(0, XQTreatAs::funcVarName, Result(item), ResultBufferImpl::UNLIMITED_COUNT);
    // Declared after scope and so destroyed before it: the context gets its old variable store
    // back before this one dies. The conversion's item is fetched while both are alive, because
    // evaluating it looks up the function variable.
    AutoVariableStoreReset reset(context, &scope);
    item = funcConvert_->createResult(context, 0)->next(context);
  }
  return item;
}

// For a target function(xs:integer, xs:string) as xs:boolean, this builds a function of two typed
// parameters whose body passes both to the held item and whose declared result is xs:boolean.
ASTNode *XQTreatAs::buildFunctionConversion(StaticContext *context)
{
  // function($arg0, ...) as R { $funcVar($arg0, ...) }, with the declared
  // argument and result types: calling it converts the arguments, calls
  // the item held in #funcVar and converts its result.
  XPath2MemoryManager *mm = context->getMemoryManager();
  const SequenceType::ItemType *itemType = seqType_->getItemType();
  const SequenceType::VectorOfSequenceTypes *argTypes = itemType->getArgumentTypes();

  XQUserFunction::ArgumentSpecs *specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
    XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
  VectorOfASTNode *params = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
  // Null argument types count as no parameters, which gives a call without arguments.
  const size_t count = argTypes == 0 ? 0 : argTypes->size();
  for(size_t i = 0; i < count; ++i) {
    std::u16string name = FunctionRefImpl::argVarPrefix;
    for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
    // The name is a local string, so the tree needs a pooled copy that outlives it. The parameter
    // and the variable that reads it share that copy; indexes 0 and 1 give the prefix followed by
    // "0" and "1".
    const XMLCh *pooled = mm->getPooledString(name.c_str());
    XQUserFunction::ArgumentSpec *spec = new(mm) XQUserFunction::ArgumentSpec(pooled, (*argTypes)[i], mm);
    spec->setLocationInfo((*argTypes)[i]);
    specs->push_back(spec);
    XQVariable *param = new(mm) XQVariable(static_cast<const XMLCh *>(0), pooled, mm);
    param->setLocationInfo(this);
    params->push_back(param);
  }

  // This variable is not among the parameters, so it is free in the new function and must be in
  // the variable store when the function item is created.
  XQVariable *funcVar = new(mm) XQVariable(static_cast<const XMLCh *>(0), funcVarName, mm);
  funcVar->setLocationInfo(this);
  XQFunctionDeref *call = new(mm) XQFunctionDeref(funcVar, params, mm);
  call->setLocationInfo(this);

  XQUserFunction *func = new(mm) XQUserFunction(0, specs, call, itemType->getReturnType(), false, false, mm);
  func->setLocationInfo(this);
  XQInlineFunction *inlineFunc = new(mm) XQInlineFunction(func, mm);
  inlineFunc->setLocationInfo(this);
  // The parts above are built unresolved; this one call resolves the whole function.
  return inlineFunc->staticResolution(context);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQTreatAs::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
  // The conversion is a second operand, absent for most targets, and a walker may replace it like
  // the first.
  if(getFuncConvert() != 0) setFuncConvert(walker.walk(getFuncConvert()));
}

ASTNode *XQTreatAs::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Passing the same error code pointer keeps the address comparison in typing valid for the copy,
  // and the check flags keep what typing has already decided.
  XQTreatAs *result = new(mm) XQTreatAs(getExpression(), getSequenceType(), getErrorCode(),
                                         getDoTypeCheck(), getDoCardinalityCheck(),
                                         getFuncConvert(), getTreatType(), getIsExact(), mm);
  // The constructor does not take this flag. Without this line the copy would raise during typing
  // a mismatch that the original leaves to run time.
  result->setDeferMismatch(getDeferMismatch());
  return finishCopy(result, context);
}

