// LessThanEqual: "le", the negation of "gt" except that NaN compares false.
#include "operators/LessThanEqual.hpp"

#include "ast/GreaterThan.hpp"
#include "operators/OperatorSupport.hpp"

const XMLCh LessThanEqual::name[] = u"le";

bool LessThanEqual::less_than_equal(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                                    Collation *collation, DynamicContext *context, const LocationInfo *info)
{
  if(OperatorSupport::eitherIsNaN(atom1, atom2)) return false;
  return !GreaterThan::greater_than(atom1, atom2, collation, context, info);
}
