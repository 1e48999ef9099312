// ItemException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_ITEMEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_ITEMEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
