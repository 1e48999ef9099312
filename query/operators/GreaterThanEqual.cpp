// GreaterThanEqual: "ge", the negation of "lt" except that NaN compares false.
#include "operators/GreaterThanEqual.hpp"

#include "operators/LessThan.hpp"
#include "operators/OperatorSupport.hpp"

const XMLCh GreaterThanEqual::name[] = u"ge";

bool GreaterThanEqual::greater_than_equal(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                                    Collation *collation, DynamicContext *context, const LocationInfo *info)
{
  if(OperatorSupport::eitherIsNaN(atom1, atom2)) return false;
  return !LessThan::less_than(atom1, atom2, collation, context, info);
}
