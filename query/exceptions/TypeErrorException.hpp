// TypeErrorException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_TYPEERROREXCEPTION_HPP
#define VINTREL_EXCEPTIONS_TYPEERROREXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
