// NamespaceLookupException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_NAMESPACELOOKUPEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_NAMESPACELOOKUPEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
