// GreaterThan: the "gt" order of two atomic values.
#include "ast/GreaterThan.hpp"

#include "operators/OperatorSupport.hpp"

// Hands both atoms to the ordering routine that LessThan also uses, with true selecting
// greater-than, inside stampPosition so that a positionless error takes `info`'s position.
const XMLCh GreaterThan::name[] = u"gt";

bool GreaterThan::greater_than(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                               Collation *collation, DynamicContext *context, const LocationInfo *info)
{
  return OperatorSupport::stampPosition(
    info, [&]() { return OperatorSupport::orderAtoms(atom1, atom2, collation, context, true); });
}
