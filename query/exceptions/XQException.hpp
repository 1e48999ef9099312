// XQException: the base of the query engine's error family. An exception
// carries its type text, the reason (ending with the error code in brackets,
// e.g. "[err:XPTY0004]"), the engine function and source position that raised
// it, and the query position where it surfaced. Its strings live in the
// Xerces-C global memory manager, so it outlives the context that raised it;
// before the library is started (no global manager yet) they live on the
// heap, so that an exception can say that the library is not started.
//
// The subclasses are listed once in ExceptionClasses.hpp.
#ifndef VINTREL_EXCEPTIONS_XQEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_XQEXCEPTION_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class LocationInfo;

class VINTREL_EXPORT XQException
{
public:
  // A syntax error of the lexer: type "XQException", function "XQuery".
  XQException(const XMLCh *reason, const XMLCh *file, unsigned int line,
              unsigned int column, const char *cppFile, unsigned int cppLine);
  XQException(const XQException &o);
  virtual ~XQException();

  const XMLCh *getType() const { return type_; }
  const XMLCh *getError() const { return error_; }
  const XMLCh *getCppFunction() const { return function_; }
  const char *getCppFile() const { return cppFile_; }
  unsigned int getCppLine() const { return cppLine_; }
  unsigned int getXQueryLine() const { return line_; }
  unsigned int getXQueryColumn() const { return column_; }
  const XMLCh *getXQueryFile() const { return file_; }

  void setXQueryPosition(const XMLCh *file, unsigned int line, unsigned int column);
  // A null location changes nothing.
  void setXQueryPosition(const LocationInfo *info);

  // Writes the exception to standard error under `title`.
  void printDebug(const XMLCh *title) const;

protected:
  XQException(const XMLCh *type, const XMLCh *functionName, const XMLCh *reason,
              const LocationInfo *info, const char *cppFile, unsigned int cppLine);
  // The same, with the type text given as an 8-bit literal.
  XQException(const char *type, const XMLCh *functionName, const XMLCh *reason,
              const LocationInfo *info, const char *cppFile, unsigned int cppLine);

private:
  XQException &operator=(const XQException &);

  // Where the strings below were copied to; they are released there.
  xercesc::MemoryManager *textMM_;
  XMLCh *type_;
  XMLCh *error_;
  XMLCh *function_;
  const char *cppFile_;
  unsigned int cppLine_;
  unsigned int line_;
  unsigned int column_;
  XMLCh *file_;
};

#endif
