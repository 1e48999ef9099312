// Helpers shared by the operator nodes.
#include "operators/OperatorSupport.hpp"

#include "ast/GeneralComp.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQDocumentOrder.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQOperator.hpp"
#include "ast/XQPromoteUntyped.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/StaticErrorException.hpp"
#include "context/Collation.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/XPath2ErrorException.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Numeric.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "runtime/SingleResult.hpp"
#include "schema/SequenceType.hpp"
#include "exceptions/ErrorTable.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

namespace OperatorSupport {

void refuseUpdating(const ASTNode *operand, const ErrorSite &site, const LocationInfo *location)
{
  if(operand->getStaticAnalysis().isUpdating()) raiseError(VintrelError::UpdatingOperatorOperand, site, location);
}

ASTNode *prepareAtomicOperand(ASTNode *operand, bool checkCardinality, const XMLCh *promoteTo,
                              const XQOperator *op, StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNode *wrapped = new(mm) XQAtomize(operand, mm);
  wrapped->setLocationInfo(op);
  if(checkCardinality) {
    SequenceType *optionalItem = new(mm) SequenceType(
      new(mm) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST), SequenceType::ZERO_OR_ONE);
    optionalItem->setLocationInfo(wrapped);
    wrapped = new(mm) XQTreatAs(wrapped, optionalItem, mm);
    wrapped->setLocationInfo(op);
  }
  wrapped = new(mm) XQPromoteUntyped(wrapped, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, promoteTo, mm);
  wrapped->setLocationInfo(op);
  return wrapped->staticResolution(context);
}

namespace {

class ShortCircuitResult : public SingleResult
{
public:
  ShortCircuitResult(const XQOperator *op, bool decisive) : SingleResult(op), op_(op), decisive_(decisive) {}

  Item::Ptr getSingleResult(DynamicContext *context) const override
  {
    return context->getItemFactory()->createBoolean(shortCircuitHolds(op_, decisive_, context), context);
  }

private:
  const XQOperator *op_;
  bool decisive_;
};

}

void resolveAsNodes(XQOperator *op, SequenceType::OccurrenceIndicator occurrence, StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  for(unsigned int i = 0; i < op->getNumArgs(); ++i) {
    SequenceType *nodes =
      new(mm) SequenceType(new(mm) SequenceType::ItemType(SequenceType::ItemType::ANY_NODE_TEST), occurrence);
    nodes->setLocationInfo(op);
    ASTNode *checked = new(mm) XQTreatAs(op->getArgument(i), nodes, mm);
    checked->setLocationInfo(op);
    op->setArgument(i, checked->staticResolution(context));
  }
}

ASTNode *resolveSetOperator(XQOperator *op, bool &wrapped, StaticContext *context)
{
  if(!wrapped) {
    wrapped = true;
    XPath2MemoryManager *mm = context->getMemoryManager();
    ASTNode *order = new(mm) XQDocumentOrder(op, mm);
    order->setLocationInfo(op);
    return order->staticResolution(context);
  }
  resolveAsNodes(op, SequenceType::ZERO_TO_MANY, context);
  return op;
}

bool firstNodes(const XQOperator *op, DynamicContext *context, Node::Ptr &left, Node::Ptr &right)
{
  Item::Ptr item = firstItem(op->getArgument(0), context);
  if(item.isNull()) return false;
  left = as<Node>(item);
  item = firstItem(op->getArgument(1), context);
  if(item.isNull()) return false;
  right = as<Node>(item);
  return true;
}

void resolveAsBooleans(XQOperator *op, StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  for(unsigned int i = 0; i < op->getNumArgs(); ++i) {
    ASTNode *wrapper = new(mm) XQEffectiveBooleanValue(op->getArgument(i), mm);
    wrapper->setLocationInfo(op);
    op->setArgument(i, wrapper->staticResolution(context));
  }
}

void typeAsBoolean(XQOperator *op, StaticAnalysis &analysis, const ErrorSite &site, bool optional)
{
  analysis.clear();
  for(unsigned int i = 0; i < op->getNumArgs(); ++i) {
    analysis.add(op->getArgument(i)->getStaticAnalysis());
    refuseUpdating(op->getArgument(i), site, op);
  }
  analysis.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, optional ? 0 : 1, 1);
}

bool shortCircuitHolds(const XQOperator *op, bool decisive, DynamicContext *context)
{
  bool value = !decisive;
  for(unsigned int i = 0; i < op->getNumArgs() && value != decisive; ++i) {
    // A general comparison answers without its boolean item.
    const ASTNode *arg = op->getArgument(i);
    if(arg->getType() == ASTNode::OPERATOR &&
       static_cast<const XQOperator *>(arg)->getOperatorName() == GeneralComp::name)
      value = static_cast<const GeneralComp *>(arg)->isTrue(context);
    else
      value = as<ATBooleanOrDerived>(firstItem(arg, context))->isTrue();
  }
  return value;
}

Result shortCircuitResult(const XQOperator *op, bool decisive)
{
  return new ShortCircuitResult(op, decisive);
}

bool isDuration(const AnyAtomicType::Ptr &atom)
{
  const AnyAtomicType::AtomicObjectType t = atom->getPrimitiveTypeIndex();
  return t == AnyAtomicType::DAY_TIME_DURATION || t == AnyAtomicType::YEAR_MONTH_DURATION;
}

bool eitherIsNaN(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2)
{
  return atom1->isNumericValue() && atom2->isNumericValue() &&
         (as<Numeric>(atom1)->isNaN() || as<Numeric>(atom2)->isNaN());
}

Item::Ptr firstItem(const ASTNode *operand, DynamicContext *context)
{
  Result result = operand->createResult(context, 0);
  return result->next(context);
}

}

using OperatorSupport::as;

namespace {

// The sign test of a comparison result: below 0 for lt, above 0 for gt.
bool decide(int comparison, bool greater)
{
  return greater ? comparison > 0 : comparison < 0;
}

}

bool OperatorSupport::orderAtoms(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                                 Collation *collation, DynamicContext *context, bool greater)
{
  // The errors are raised without a location; the caller stamps its own.
  const AnyAtomicType::AtomicObjectType type1 = atom1->getPrimitiveTypeIndex();
  const AnyAtomicType::AtomicObjectType type2 = atom2->getPrimitiveTypeIndex();

  if(atom1->isNumericValue()) {
    if(!atom2->isNumericValue())
      VINTREL_RAISE(CompareNumericWithNonNumeric, 0);
    return greater ? as<Numeric>(atom1)->greaterThan(as<Numeric>(atom2), context)
                   : as<Numeric>(atom1)->lessThan(as<Numeric>(atom2), context);
  }

  switch(type1) {
  case AnyAtomicType::STRING:
  case AnyAtomicType::ANY_URI:
    if(type2 != AnyAtomicType::STRING && type2 != AnyAtomicType::ANY_URI)
      VINTREL_RAISE(CompareStringWithNonString, 0);
    return decide(collation->compare(atom1->asString(context), atom2->asString(context)), greater);
  case AnyAtomicType::BOOLEAN:
    if(type2 != AnyAtomicType::BOOLEAN)
      VINTREL_RAISE(CompareBooleanWithNonBoolean, 0);
    return decide(as<ATBooleanOrDerived>(atom1)->compare(as<ATBooleanOrDerived>(atom2), context), greater);
  case AnyAtomicType::DATE:
    if(type2 != AnyAtomicType::DATE)
      VINTREL_RAISE(CompareDateWithNonDate, 0);
    return decide(as<ATDateOrDerived>(atom1)->compare(as<ATDateOrDerived>(atom2), context), greater);
  case AnyAtomicType::DATE_TIME:
    if(type2 != AnyAtomicType::DATE_TIME)
      VINTREL_RAISE(CompareDateTimeWithNonDateTime, 0);
    return decide(as<ATDateTimeOrDerived>(atom1)->compare(as<ATDateTimeOrDerived>(atom2), context), greater);
  case AnyAtomicType::TIME:
    if(type2 != AnyAtomicType::TIME)
      VINTREL_RAISE(CompareTimeWithNonTime, 0);
    return decide(as<ATTimeOrDerived>(atom1)->compare(as<ATTimeOrDerived>(atom2), context), greater);
  case AnyAtomicType::DAY_TIME_DURATION:
  case AnyAtomicType::YEAR_MONTH_DURATION:
    if(type2 != type1)
      VINTREL_RAISE(CompareDurationWithNonDuration, 0);
    return decide(as<ATDurationOrDerived>(atom1)->compare(as<ATDurationOrDerived>(atom2), context), greater);
  default:
    break;
  }
  if(greater) VINTREL_RAISE(UnexpectedTypeInGt, 0);
  VINTREL_RAISE(UnexpectedTypeInLt, 0);
}

