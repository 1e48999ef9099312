// QueryTimeoutException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_QUERYTIMEOUTEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_QUERYTIMEOUTEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
