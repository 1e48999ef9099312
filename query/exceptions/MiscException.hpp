// MiscException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_MISCEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_MISCEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
