// Equals: the equality of two atomic values.
#include "ast/Equals.hpp"

#include <cassert>

#include "context/Collation.hpp"
#include "exceptions/XPath2ErrorException.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

const XMLCh Equals::name[] = u"eq";

bool Equals::equals(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, Collation *collation,
                    DynamicContext *context, const LocationInfo *info)
{
  return stampPosition(info, [&]() {
    if(atom1->getPrimitiveTypeIndex() == AnyAtomicType::STRING) {
      const AnyAtomicType::AtomicObjectType type2 = atom2->getPrimitiveTypeIndex();
      if(type2 != AnyAtomicType::STRING && type2 != AnyAtomicType::ANY_URI)
        VINTREL_RAISE(CompareStringWithNonString, info);
      const XMLCh *second = atom2->asString(context);
      return collation->compare(atom1->asString(context), second) == 0;
    }
    // Strings on the right of any other type are decided by that type: an
    // xs:anyURI compares code units, whatever the collation.
    return atom1->equals(atom2, context);
  });
}

bool Equals::equals(const Item::Ptr &arg1, const Item::Ptr &arg2, Collation *collation, DynamicContext *context,
                    const LocationInfo *info)
{
  assert(arg1->isAtomicValue() && arg2->isAtomicValue());
  return equals(as<AnyAtomicType>(arg1), as<AnyAtomicType>(arg2), collation, context, info);
}
