// XPath2ErrorException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_XPATH2ERROREXCEPTION_HPP
#define VINTREL_EXCEPTIONS_XPATH2ERROREXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
