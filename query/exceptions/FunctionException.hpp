// FunctionException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_FUNCTIONEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_FUNCTIONEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
