// XQEffectiveBooleanValue: the effective-boolean-value rule, its static
// checks and its one-item result.
#include "ast/XQEffectiveBooleanValue.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/Numeric.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

XQEffectiveBooleanValue::XQEffectiveBooleanValue(ASTNode *expr, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(EFFECTIVE_BOOLEAN_VALUE, memMgr), expr_(expr)
{
}

ASTNode *XQEffectiveBooleanValue::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // The order of the operand's nodes cannot change the answer.
  AutoNodeSetOrderingReset orderReset(context, StaticContext::ORDERING_UNORDERED);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQEffectiveBooleanValue::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.clear();
  src_.add(operand);
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);

  if(operand.isUpdating())
    VINTREL_RAISE(UpdatingEffectiveBooleanValue, this);
  // Two or more items and no node kind: the sequence starts with an atomic
  // value or a function item followed by more items.
  const StaticType &type = operand.getStaticType();
  if(type.getMin() >= 2 && !type.containsType(StaticType::NODE_TYPE))
    VINTREL_RAISE(NoEffectiveBooleanValue, this);
  return this;
}

Result XQEffectiveBooleanValue::createResult(DynamicContext *context, int) const
{
  return new EffectiveBooleanValueResult(this, expr_->createResult(context, 0));
}

[[noreturn]] static void ebvError(const ErrorSite &site, const LocationInfo *location)
{
  raiseError(VintrelError::NoEffectiveBooleanValue, site, location);
}

bool XQEffectiveBooleanValue::get(const Item::Ptr &first, const Item::Ptr &second, DynamicContext *context,
                                  const LocationInfo *location)
{
  if(first.isNull()) return false;
  if(first->isNode()) return true;
  if(second.notNull()) ebvError(VINTREL_SITE, location);
  if(!first->isAtomicValue()) ebvError(VINTREL_SITE, location);

  const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(first.get());
  switch(atom->getPrimitiveTypeIndex()) {
  case AnyAtomicType::BOOLEAN: return static_cast<const ATBooleanOrDerived *>(atom)->isTrue();
  case AnyAtomicType::STRING:
  case AnyAtomicType::ANY_URI:
  case AnyAtomicType::UNTYPED_ATOMIC: {
    const XMLCh *text = atom->asString(context);
    return text != 0 && *text != 0;
  }
  default: break;
  }
  if(atom->isNumericValue()) {
    const Numeric *num = static_cast<const Numeric *>(atom);
    return !(num->isZero() || num->isNaN());
  }
  ebvError(VINTREL_SITE, location);
  return false;
}

EffectiveBooleanValueResult::EffectiveBooleanValueResult(const LocationInfo *location, AdoptedResult parent)
  : ResultImpl(location), parent_(parent)
{
}

namespace {

// Whether `item` is an xs:boolean itself, not of a type derived from it.
bool isPlainBoolean(const Item::Ptr &item)
{
  if(item.isNull() || !item->isAtomicValue()) return false;
  const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(item.get());
  return atom->getPrimitiveTypeIndex() == AnyAtomicType::BOOLEAN &&
         XPath2Utils::equals(atom->getTypeName(), xercesc::SchemaSymbols::fgDT_BOOLEAN) &&
         XPath2Utils::equals(atom->getTypeURI(), xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
}

} // namespace

Item::Ptr EffectiveBooleanValueResult::nextOrTail(Result &tail, DynamicContext *context)
{
  Item::Ptr first = parent_->next(context);
  Item::Ptr second;
  if(first.notNull() && !first->isNode()) second = parent_->next(context);
  bool value = XQEffectiveBooleanValue::get(first, second, context, this);

  // The answer is made before the owner is emptied: emptying it destroys
  // this object and its parent, and nothing of either is touched after. A
  // sole xs:boolean (a comparison's, a boolean function's) is its own
  // answer.
  Item::Ptr answer = isPlainBoolean(first) && second.isNull()
                       ? first
                       : Item::Ptr(context->getItemFactory()->createBoolean(value, context));
  tail = Result(0);
  return answer;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQEffectiveBooleanValue::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(const_cast<ASTNode *>(getExpression())));
}

ASTNode *XQEffectiveBooleanValue::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQEffectiveBooleanValue *result = new(mm) XQEffectiveBooleanValue(getExpression(), mm);
  return finishCopy(result, context);
}

