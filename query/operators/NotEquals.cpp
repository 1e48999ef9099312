// NotEquals: the negation of Equals::equals.
#include "operators/NotEquals.hpp"

#include "ast/Equals.hpp"

const XMLCh NotEquals::name[] = u"ne";

bool NotEquals::not_equals(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, Collation *collation,
                           DynamicContext *context, const LocationInfo *info)
{
  return !Equals::equals(atom1, atom2, collation, context, info);
}
