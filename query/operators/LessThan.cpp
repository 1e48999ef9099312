// LessThan: the "lt" order of two atomic values.
#include "operators/LessThan.hpp"

#include "operators/OperatorSupport.hpp"

// Runs the atom ordering shared with GreaterThan, passing false where that class passes true;
// GreaterThanEqual negates this answer after ruling out NaN itself.
const XMLCh LessThan::name[] = u"lt";

bool LessThan::less_than(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                               Collation *collation, DynamicContext *context, const LocationInfo *info)
{
  return OperatorSupport::stampPosition(
    info, [&]() { return OperatorSupport::orderAtoms(atom1, atom2, collation, context, false); });
}
