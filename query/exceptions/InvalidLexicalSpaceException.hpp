// InvalidLexicalSpaceException: declared with the rest of the XQException family.
#ifndef VINTREL_EXCEPTIONS_INVALIDLEXICALSPACEEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_INVALIDLEXICALSPACEEXCEPTION_HPP

#include "exceptions/ExceptionClasses.hpp"

#endif
