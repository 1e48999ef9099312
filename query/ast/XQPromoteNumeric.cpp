// XQPromoteNumeric: removal rules and the lazy numeric promotion.
#include "ast/XQPromoteNumeric.hpp"

#include <cassert>

#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/Numeric.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

using xercesc::SchemaSymbols;

// Promotes numbers toward xs:double or xs:float, pulling one item at a time. Resolution checks the
// target's name and stores its type index; typing then uses that index to remove the node or
// adjust the static type, and the result hands it to each numeric item. Resolution must therefore
// come before typing: the index starts at -1, which typing treats as no promotion target.
XQPromoteNumeric::XQPromoteNumeric(ASTNode *expr, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PROMOTE_NUMERIC, memMgr), expr_(expr), uri_(uri), name_(name),
    typeIndex_(static_cast<AnyAtomicType::AtomicObjectType>(-1))
{
}

// Used by copy, which passes the index along so that a copy of a resolved node keeps its target.
XQPromoteNumeric::XQPromoteNumeric(ASTNode *expr, const XMLCh *uri, const XMLCh *name,
                                   AnyAtomicType::AtomicObjectType typeIndex, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PROMOTE_NUMERIC, memMgr), expr_(expr), uri_(uri), name_(name), typeIndex_(typeIndex)
{
}

ASTNode *XQPromoteNumeric::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  // Only the primitive double and float are promotion targets; a type
  // derived from them is not.
  if(!XPath2Utils::equals(uri_, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) ||
     !(XPath2Utils::equals(name_, SchemaSymbols::fgDT_DOUBLE) ||
       XPath2Utils::equals(name_, SchemaSymbols::fgDT_FLOAT)))
    return substitute(expr_);
  // Filled in because the call needs it, but not read: the name test above has already limited the
  // target to the two primitives.
  bool isPrimitive = false;
  typeIndex_ = context->getItemFactory()->getPrimitiveTypeIndex(uri_, name_, isPrimitive);
  return this;
}

ASTNode *XQPromoteNumeric::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.clear();
  src_.getStaticType() = operand.getStaticType();
  src_.add(operand);

  StaticType &type = src_.getStaticType();
  if(typeIndex_ == AnyAtomicType::DOUBLE) {
    // Double accepts both decimal and float. An operand typed as decimal or string becomes double
    // or string; one typed only as double needs no promotion, so the node goes.
    if(!type.containsType(StaticType::DECIMAL_TYPE | StaticType::FLOAT_TYPE)) return substitute(expr_);
    type.substitute(StaticType(StaticType::DECIMAL_TYPE | StaticType::FLOAT_TYPE),
                    StaticType(StaticType::DOUBLE_TYPE));
    return this;
  }
  if(typeIndex_ == AnyAtomicType::FLOAT) {
    // Float accepts decimal alone, since promotion never narrows a double. An operand typed as
    // decimal or double becomes float or double.
    if(!type.containsType(StaticType::DECIMAL_TYPE)) return substitute(expr_);
    type.substitute(StaticType(StaticType::DECIMAL_TYPE), StaticType(StaticType::FLOAT_TYPE));
    return this;
  }
  return substitute(expr_);
}

Result XQPromoteNumeric::createResult(DynamicContext *context, int flags) const
{
  return new PromoteNumericResult(this, expr_->createResult(context, flags), typeIndex_);
}

PromoteNumericResult::PromoteNumericResult(const LocationInfo *location, AdoptedResult parent,
                                           AnyAtomicType::AtomicObjectType typeIndex)
  : ResultImpl(location), parent_(parent), typeIndex_(typeIndex)
{
}

Item::Ptr PromoteNumericResult::next(DynamicContext *context)
{
  Item::Ptr item = parent_->next(context);
  if(item.isNull()) {
    // Lets go of the operand's result as soon as it is exhausted, without waiting for this result
    // to be destroyed.
    parent_ = Result(0);
    return 0;
  }
  // The cast below is unchecked, so the operand must yield atomic values only; a build with NDEBUG
  // drops this assertion.
  assert(item->isAtomicValue());
  const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(item.get());
  if(!atom->isNumericValue()) return item;
  try {
    Numeric::Ptr promoted = static_cast<const Numeric *>(atom)->promoteTypeIfApplicable(typeIndex_, context);
    // Null means that no promotion applies to this number, and the original item is answered
    // instead. It is not a failure; failures arrive as exceptions and lead to the error at the
    // end.
    if(promoted.notNull()) return promoted;
    return item;
  }
  catch(XPath2TypeCastException &) {
  }
  catch(xercesc::XMLException &) {
  }
  VINTREL_RAISE(NumericPromotionFailed, this);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQPromoteNumeric)

ASTNode *XQPromoteNumeric::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The type names are passed as borrowed pointers, so their storage must outlive the copy as well
  // as this node.
  XQPromoteNumeric *result = new(mm) XQPromoteNumeric(getExpression(), getTypeURI(),
                                                       getTypeName(), getTypeIndex(), mm);
  return finishCopy(result, context);
}

