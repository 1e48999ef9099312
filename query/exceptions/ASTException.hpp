// ASTException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_ASTEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_ASTEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
