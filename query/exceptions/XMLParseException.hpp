// XMLParseException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_XMLPARSEEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_XMLPARSEEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
