// IllegalArgumentException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_ILLEGALARGUMENTEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_ILLEGALARGUMENTEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
