// The subclasses of XQException. Each adds nothing but its type text, which
// is its class name; the list below is the only place they are named.
// Each class also has a header of its own name that includes this one.
#ifndef VINTREL_EXCEPTIONS_EXCEPTIONCLASSES_HPP
#define VINTREL_EXCEPTIONS_EXCEPTIONCLASSES_HPP

#include "exceptions/XQException.hpp"
#include "utils/VintrelExport.h"

#define VINTREL_XQEXCEPTION_SUBCLASSES(X) \
  X(XPath2TypeCastException)              \
  X(XPath2TypeMatchException)             \
  X(XPath2ErrorException)                 \
  X(StaticErrorException)                 \
  X(FunctionException)                    \
  X(ASTException)                         \
  X(NamespaceLookupException)             \
  X(TypeErrorException)                   \
  X(DynamicErrorException)                \
  X(IllegalArgumentException)             \
  X(TypeNotFoundException)                \
  X(InvalidLexicalSpaceException)         \
  X(ContextException)                     \
  X(XMLParseException)                    \
  X(ItemException)                        \
  X(MiscException)                        \
  X(QueryTimeoutException)                \
  X(QueryInterruptedException)

#define VINTREL_DECLARE_XQEXCEPTION(Name)                                    \
  class VINTREL_EXPORT Name : public XQException                            \
  {                                                                         \
  public:                                                                   \
    Name(const XMLCh *functionName, const XMLCh *reason,                    \
         const LocationInfo *info, const char *cppFile, unsigned int cppLine) \
      : XQException(#Name, functionName, reason, info, cppFile, cppLine) {} \
    Name(const Name &o) : XQException(o) {}                                 \
    virtual ~Name() {}                                                      \
  };

VINTREL_XQEXCEPTION_SUBCLASSES(VINTREL_DECLARE_XQEXCEPTION)

#undef VINTREL_DECLARE_XQEXCEPTION

#endif
