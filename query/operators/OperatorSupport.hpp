// Helpers shared by the operator nodes: the position stamping of errors
// that pass through an operator, the refusal of updating operands and the
// atomise / check / promote chain put over an operand at static resolution.
#ifndef VINTREL_OPERATORS_OPERATORSUPPORT_HPP
#define VINTREL_OPERATORS_OPERATORSUPPORT_HPP

#include "ast/ASTNode.hpp"
#include "schema/StaticType.hpp"
#include "items/AnyAtomicType.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "schema/SequenceType.hpp"

struct ErrorSite;

class Collation;
class StaticAnalysis;
class XQOperator;

namespace OperatorSupport {

// Runs f; an XQException without a query line leaving it gets `location`.
// The exception is rethrown unchanged either way.
template <class F>
auto stampPosition(const LocationInfo *location, F f) -> decltype(f())
{
  try {
    return f();
  }
  catch(XQException &e) {
    if(e.getXQueryLine() == 0) e.setXQueryPosition(location);
    throw;
  }
}

// Raises UpdatingOperatorOperand at `site` when the operand's analysis is
// updating.
void refuseUpdating(const ASTNode *operand, const ErrorSite &site, const LocationInfo *location);

// The operand wrapped in an atomisation, then (when `checkCardinality`) a
// treat-as item()?, then a promotion of xs:untypedAtomic to the XML Schema
// type `promoteTo`, each located at `op`; the chain is resolved and the
// result answered.
ASTNode *prepareAtomicOperand(ASTNode *operand, bool checkCardinality, const XMLCh *promoteTo,
                              const XQOperator *op, StaticContext *context);

// The and / or nodes: each operand wrapped in its effective boolean value
// and resolved; the node typed as one xs:boolean, refusing updating operands
// at `site`; and the result that evaluates the operands in order and
// stops at the first whose value is `decisive`, answering it (the other
// value when none is).
void resolveAsBooleans(XQOperator *op, StaticContext *context);
// `optional`: at most one xs:boolean (the node comparisons).
void typeAsBoolean(XQOperator *op, StaticAnalysis &analysis, const ErrorSite &site, bool optional = false);
Result shortCircuitResult(const XQOperator *op, bool decisive);
// That result's value, without its item.
bool shortCircuitHolds(const XQOperator *op, bool decisive, DynamicContext *context);

// atom1 lt atom2, or atom1 gt atom2 when `greater`: numbers with numbers,
// strings and URIs with each other through `collation`, and booleans, dates,
// dateTimes, times and each ordered duration type with its own kind. Any
// other pair raises XPath2ErrorException [err:XPTY0004] without a location.
bool orderAtoms(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, Collation *collation,
                DynamicContext *context, bool greater);

// Both values are numbers and one of them is NaN.
bool eitherIsNaN(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2);

// The node operators: each operand wrapped in a treat-as node() with
// `occurrence` (error code err:XPTY0004), located at `op`, and resolved.
void resolveAsNodes(XQOperator *op, SequenceType::OccurrenceIndicator occurrence, StaticContext *context);

// The set operators' static resolution: on the first call (`wrapped` false)
// a document-order node is put above `op` and resolved, which resolves `op`
// again, and answered; on the second the operands are checked as node()*.
ASTNode *resolveSetOperator(XQOperator *op, bool &wrapped, StaticContext *context);

// `is`, `<<` and `>>`: the first node of each operand, left then right; false
// (the result is empty) when the left one is empty, whose right operand is
// then not evaluated, or when the right one is.
bool firstNodes(const XQOperator *op, DynamicContext *context, Node::Ptr &left, Node::Ptr &right);

// The first item of the operand's result, null when it is empty.
Item::Ptr firstItem(const ASTNode *operand, DynamicContext *context);

// True for a value of the two ordered duration types (xs:dayTimeDuration,
// xs:yearMonthDuration); xs:duration itself is none.
bool isDuration(const AnyAtomicType::Ptr &atom);

// Static type flags of the two ordered durations, and of the numbers.
const uint32_t DURATION_FLAGS = StaticType::DAY_TIME_DURATION_TYPE | StaticType::YEAR_MONTH_DURATION_TYPE;
const uint32_t NUMBER_FLAGS = StaticType::DECIMAL_TYPE | StaticType::FLOAT_TYPE | StaticType::DOUBLE_TYPE;

// `type` may hold a value of one of the kinds `flags`.
inline bool contains(const StaticType &type, uint32_t flags)
{
  return type.containsType(static_cast<StaticType::StaticTypeFlags>(flags));
}

// The atomic value `atom` seen as the value class T it is known to be.
template <class T, class P>
RefCountPointer<const T> as(const P &atom)
{
  return RefCountPointer<const T>(static_cast<const T *>(atom.get()));
}

}

#endif
