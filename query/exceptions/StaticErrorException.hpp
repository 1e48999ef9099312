// StaticErrorException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_STATICERROREXCEPTION_HPP
#define VINTREL_EXCEPTIONS_STATICERROREXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
