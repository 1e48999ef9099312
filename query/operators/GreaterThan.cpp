// GreaterThan: the "gt" comparison of two atomic values by their primitive
// kinds.
#include "operators/GreaterThan.hpp"

#include "context/Collation.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Numeric.hpp"

const XMLCh GreaterThan::name[] = u"gt";

namespace {

[[noreturn]] void mismatch(const XMLCh *text, const LocationInfo *location)
{
  throw XPath2ErrorException(u"GreaterThan::greater_than", text, location, __FILE__, __LINE__);
}

bool compareAtoms(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, Collation *collation,
                  DynamicContext *context, const LocationInfo *location)
{
  const AnyAtomicType::AtomicObjectType type1 = atom1->getPrimitiveTypeIndex();
  const AnyAtomicType::AtomicObjectType type2 = atom2->getPrimitiveTypeIndex();

  if(atom1->isNumericValue()) {
    if(!atom2->isNumericValue())
      mismatch(u"An attempt to compare a numeric type to a non numeric type has occurred [err:XPTY0004]", location);
    return static_cast<const Numeric *>(atom1.get())->greaterThan(Numeric::Ptr(static_cast<const Numeric *>(atom2.get())),
                                                                  context);
  }

  switch(type1) {
  case AnyAtomicType::STRING:
  case AnyAtomicType::ANY_URI:
    if(type2 != AnyAtomicType::STRING && type2 != AnyAtomicType::ANY_URI)
      mismatch(u"An attempt to compare a string type to a non string type has occurred [err:XPTY0004]", location);
    return collation->compare(atom1->asString(context), atom2->asString(context)) > 0;
  case AnyAtomicType::BOOLEAN:
    if(type2 != AnyAtomicType::BOOLEAN)
      mismatch(u"An attempt to compare a boolean type to a non boolean type has occurred [err:XPTY0004]", location);
    return static_cast<const ATBooleanOrDerived *>(atom1.get())
             ->compare(static_cast<const ATBooleanOrDerived *>(atom2.get()), context) > 0;
  case AnyAtomicType::DATE:
    if(type2 != AnyAtomicType::DATE)
      mismatch(u"An attempt to compare a date type to a non date type has occurred [err:XPTY0004]", location);
    return static_cast<const ATDateOrDerived *>(atom1.get())
             ->compare(static_cast<const ATDateOrDerived *>(atom2.get()), context) > 0;
  case AnyAtomicType::DATE_TIME:
    if(type2 != AnyAtomicType::DATE_TIME)
      mismatch(u"An attempt to compare a dateTime type to a non dateTime type has occurred [err:XPTY0004]",
               location);
    return static_cast<const ATDateTimeOrDerived *>(atom1.get())
             ->compare(static_cast<const ATDateTimeOrDerived *>(atom2.get()), context) > 0;
  case AnyAtomicType::TIME:
    if(type2 != AnyAtomicType::TIME)
      mismatch(u"An attempt to compare a time type to a non time type has occurred [err:XPTY0004]", location);
    return static_cast<const ATTimeOrDerived *>(atom1.get())
             ->compare(static_cast<const ATTimeOrDerived *>(atom2.get()), context) > 0;
  case AnyAtomicType::DAY_TIME_DURATION:
  case AnyAtomicType::YEAR_MONTH_DURATION:
    if(type2 != type1)
      mismatch(u"An attempt to compare a duration type to a non duration type has occurred [err:XPTY0004]",
               location);
    return static_cast<const ATDurationOrDerived *>(atom1.get())
             ->compare(static_cast<const ATDurationOrDerived *>(atom2.get()), context) > 0;
  default:
    break;
  }
  mismatch(u"Unexpected data type in operator 'gt' [err:XPTY0004]", location);
}

}

bool GreaterThan::greater_than(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                               Collation *collation, DynamicContext *context, const LocationInfo *location)
{
  try {
    return compareAtoms(atom1, atom2, collation, context, location);
  }
  catch(XQException &e) {
    if(e.getXQueryLine() == 0) e.setXQueryPosition(location);
    throw;
  }
}
