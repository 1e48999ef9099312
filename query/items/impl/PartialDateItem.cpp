// The part of the partial-date values that CalendarItem does not share:
// timezone replacement by parsing the components afresh. Instantiated here
// for the five partial-date classes.
#include "items/impl/PartialDateItem.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "items/DynamicContext.hpp"
#include "items/impl/ATGDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearOrDerivedImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Gives a partial date another timezone by writing its components out as text and having that text
// parsed again. setTimezone takes the components from Derived, appends the new timezone if there
// is one, and passes the text with the value's own type to Derived's create. The member is defined
// here and not in the header, so other translation units depend on the explicit instantiations at
// the end.
XERCES_CPP_NAMESPACE_USE

template <class Derived, class Base>
typename Base::Ptr PartialDateItem<Derived, Base>::setTimezone(const Timezone::Ptr &timezone,
                                                               const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  // The components come without the value's present timezone, which is how the old one is dropped;
  // a null `timezone` therefore yields a value that has none.
  self().appendComponents(buffer);
  if(timezone.notNull()) timezone->appendTo(buffer);
  // Passing this value's own type name keeps a derived type derived. The `this->` is required: the
  // fields sit in a base class that depends on the template parameters, where plain name lookup
  // does not search.
  return Derived::create(this->typeURI_, this->typeName_, buffer.getRawBuffer(), context);
}

// A further partial-date class needs its own line here, or its setTimezone stays undefined at link
// time.
template class PartialDateItem<ATGDayOrDerivedImpl, ATGDayOrDerived>;
template class PartialDateItem<ATGMonthOrDerivedImpl, ATGMonthOrDerived>;
template class PartialDateItem<ATGMonthDayOrDerivedImpl, ATGMonthDayOrDerived>;
template class PartialDateItem<ATGYearOrDerivedImpl, ATGYearOrDerived>;
template class PartialDateItem<ATGYearMonthOrDerivedImpl, ATGYearMonthOrDerived>;
