// DynamicErrorException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_DYNAMICERROREXCEPTION_HPP
#define VINTREL_EXCEPTIONS_DYNAMICERROREXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
