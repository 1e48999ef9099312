// The type name of xs:untypedAtomic, which XML Schema 1.0 lacks.
#include "items/ATUntypedAtomic.hpp"

const XMLCh ATUntypedAtomic::fgDT_UNTYPEDATOMIC[] = u"untypedAtomic";
