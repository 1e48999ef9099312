// XPath2TypeMatchException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_XPATH2TYPEMATCHEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_XPATH2TYPEMATCHEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
