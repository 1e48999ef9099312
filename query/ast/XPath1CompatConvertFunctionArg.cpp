// XPath1CompatConvertFunctionArg: the string and number targets, typing and
// the one-item result.
#include "ast/XPath1CompatConvertFunctionArg.hpp"

#include "ast/ASTWalker.hpp"
#include "context/DynamicContext.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ExpressionDepth.hpp"
#include "ast/FunctionNumber.hpp"
#include "ast/FunctionString.hpp"
#include "memory/QualifiedName.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"

using xercesc::SchemaSymbols;

namespace {

// The declared type is exactly the primitive xs:`name`; derived types do
// not count.
bool isTarget(const SequenceType *seqType, const XMLCh *name)
{
  const SequenceType::ItemType *itemType = seqType->getItemType();
  // A parameter type without an item type, or with a node or other non-atomic test, is no target,
  // so its argument passes unconverted.
  if(itemType == 0 || itemType->getItemTestType() != SequenceType::ItemType::ATOMIC_TYPE_TEST) return false;
  // The null check on getType() must stay ahead of getName().
  return XPath2Utils::equals(itemType->getTypeURI(), SchemaSymbols::fgURI_SCHEMAFORSCHEMA) &&
         itemType->getType() != 0 && XPath2Utils::equals(itemType->getType()->getName(), name);
}

}

XPath1CompatConvertFunctionArg::XPath1CompatConvertFunctionArg(ASTNode *expr, const SequenceType *seqType,
                                                               XPath2MemoryManager *memMgr)
  : ASTNodeImpl(XPATH1_COMPAT_CONVERT_FUNCTION_ARG, memMgr), expr_(expr), seqType_(seqType)
{
}

ASTNode *XPath1CompatConvertFunctionArg::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // The type is borrowed from the signature and held const, yet resolving it changes it in place,
  // hence the cast.
  const_cast<SequenceType *>(seqType_)->staticResolution(context);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XPath1CompatConvertFunctionArg::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.clear();
  src_.copy(operand);
  // At most the first item survives: an operand of 3 or more items is typed as exactly one, and
  // one that may be empty as zero or one.
  src_.getStaticType().setCardinality(operand.getStaticType().getMin() >= 1 ? 1 : 0, 1);

  if(isTarget(seqType_, SchemaSymbols::fgDT_STRING)) {
    // Replaces the whole type, including the cardinality just set, because next() runs the
    // conversion even when the operand is empty. The properties copied from the operand describe
    // its own items, not the new value, so they are cleared.
    src_.getStaticType() = StaticType(StaticType::STRING_TYPE);
    src_.setProperties(0);
  }
  else if(isTarget(seqType_, SchemaSymbols::fgDT_DOUBLE)) {
    src_.getStaticType() = StaticType(StaticType::DOUBLE_TYPE);
    src_.setProperties(0);
  }
  return this;
}

Result XPath1CompatConvertFunctionArg::createResult(DynamicContext *context, int flags) const
{
  return new XPath1CompatConvertFunctionArgResult(this, expr_->createResult(context, flags), seqType_);
}

XPath1CompatConvertFunctionArgResult::XPath1CompatConvertFunctionArgResult(const LocationInfo *location,
                                                                           AdoptedResult parent,
                                                                           const SequenceType *seqType)
  : ResultImpl(location), seqType_(seqType), parent_(parent), done_(false)
{
}

Item::Ptr XPath1CompatConvertFunctionArgResult::next(DynamicContext *context)
{
  if(done_) return 0;
  // Pulls a single item, so the rest of the operand is not evaluated. For an empty operand the
  // item is null and still goes to the string or number conversion; for other targets that null is
  // returned and simply ends the stream.
  Item::Ptr item = parent_->next(context);
  if(isTarget(seqType_, SchemaSymbols::fgDT_STRING))
    item = FunctionString::string_item(item, context);
  else if(isTarget(seqType_, SchemaSymbols::fgDT_DOUBLE))
    item = FunctionNumber::number(item, context, this);
  // Set after the conversion, so a conversion that throws does not mark the result as finished.
  done_ = true;
  return item;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XPath1CompatConvertFunctionArg)

ASTNode *XPath1CompatConvertFunctionArg::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The copy borrows the same sequence type as this node, so that type must outlive both.
  XPath1CompatConvertFunctionArg *result =
    new(mm) XPath1CompatConvertFunctionArg(getExpression(), getSequenceType(), mm);
  return finishCopy(result, context);
}

