// QueryInterruptedException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_QUERYINTERRUPTEDEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_QUERYINTERRUPTEDEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
