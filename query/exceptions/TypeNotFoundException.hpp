// TypeNotFoundException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_TYPENOTFOUNDEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_TYPENOTFOUNDEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
