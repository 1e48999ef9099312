// The XQException base: owned copies of its texts in the Xerces-C global
// memory manager, the query position, and the printed debug form.
#include "exceptions/XQException.hpp"

#include <iostream>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "ast/LocationInfo.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

XMLCh *copyText(const XMLCh *text)
{
  return XMLString::replicate(text, XMLPlatformUtils::fgMemoryManager);
}

XMLCh *copyText(const char *text)
{
  XStr wide(text);
  return copyText(wide.str());
}

void releaseText(XMLCh *&text)
{
  XMLString::release(&text, XMLPlatformUtils::fgMemoryManager);
}

} // namespace

XQException::XQException(const XMLCh *reason, const XMLCh *file, unsigned int line, unsigned int column,
                         const char *cppFile, unsigned int cppLine)
  : type_(copyText("XQException")), error_(copyText(reason)), function_(copyText("XQuery")),
    cppFile_(cppFile), cppLine_(cppLine), line_(line), column_(column), file_(copyText(file))
{
}

XQException::XQException(const XMLCh *type, const XMLCh *functionName, const XMLCh *reason,
                         const LocationInfo *info, const char *cppFile, unsigned int cppLine)
  : type_(copyText(type)), error_(copyText(reason)), function_(copyText(functionName)),
    cppFile_(cppFile), cppLine_(cppLine), line_(0), column_(0), file_(0)
{
  setXQueryPosition(info);
}

XQException::XQException(const char *type, const XMLCh *functionName, const XMLCh *reason,
                         const LocationInfo *info, const char *cppFile, unsigned int cppLine)
  : type_(copyText(type)), error_(copyText(reason)), function_(copyText(functionName)),
    cppFile_(cppFile), cppLine_(cppLine), line_(0), column_(0), file_(0)
{
  setXQueryPosition(info);
}

XQException::XQException(const XQException &o)
  : type_(copyText(o.type_)), error_(copyText(o.error_)), function_(copyText(o.function_)),
    cppFile_(o.cppFile_), cppLine_(o.cppLine_), line_(o.line_), column_(o.column_),
    file_(copyText(o.file_))
{
}

XQException::~XQException()
{
  releaseText(type_);
  releaseText(error_);
  releaseText(function_);
  releaseText(file_);
}

void XQException::setXQueryPosition(const XMLCh *file, unsigned int line, unsigned int column)
{
  XMLCh *copy = copyText(file);
  releaseText(file_);
  file_ = copy;
  line_ = line;
  column_ = column;
}

void XQException::setXQueryPosition(const LocationInfo *info)
{
  if(info != 0) setXQueryPosition(info->getFile(), info->getLine(), info->getColumn());
}

void XQException::printDebug(const XMLCh *title) const
{
  std::cerr << std::endl;
  std::cerr << "===================" << std::endl;
  std::cerr << UTF8Str(title).str() << std::endl << std::endl;
  std::cerr << "Type: " << UTF8Str(type_).str() << std::endl;
  std::cerr << "Reason: " << UTF8Str(error_).str() << std::endl;
  std::cerr << "XQuery Location: " << UTF8Str(file_).str() << ":" << line_ << ":" << column_ << std::endl;
  std::cerr << "C++ Location: " << UTF8Str(function_).str() << ", " << (cppFile_ != 0 ? cppFile_ : "")
            << ":" << cppLine_ << std::endl;
  std::cerr << "===================" << std::endl;
}
