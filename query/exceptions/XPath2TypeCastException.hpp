// XPath2TypeCastException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_XPATH2TYPECASTEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_XPATH2TYPECASTEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
