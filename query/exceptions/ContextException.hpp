// ContextException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_CONTEXTEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_CONTEXTEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
