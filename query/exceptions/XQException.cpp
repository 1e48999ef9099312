// The XQException base: owned copies of its texts in the Xerces-C global
// memory manager (the heap before start-up), the query position, and the
// printed debug form. Taking the position from a LocationInfo is defined with
// LocationInfo (exceptions/LocationInfo.cpp).
#include "exceptions/XQException.hpp"

#include <cstring>
#include <iostream>

#include <xercesc/internal/MemoryManagerImpl.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "utils/UTF8Str.hpp"

// Every exception chooses its memory manager first, copies its texts through it, and gives the
// copies back to that same manager on destruction. The C++ file name is the exception: only its
// pointer is kept, so it must outlive the object, as a string literal does. The constructors that
// take a LocationInfo start from an unknown position and let setXQueryPosition fill it in.
XERCES_CPP_NAMESPACE_USE

namespace {

MemoryManager *textManager()
{
  // Built on the first call, so it does not depend on the library's start-up, and being static it
  // stays valid for exceptions that leave the function holding its address.
  static MemoryManagerImpl heap;
  return XMLPlatformUtils::fgMemoryManager != 0 ? XMLPlatformUtils::fgMemoryManager : &heap;
}

XMLCh *copyText(const XMLCh *text, MemoryManager *mm)
{
  return XMLString::replicate(text, mm);
}

// The 8-bit texts are the engine's own ASCII names (exception types,
// "XQuery"), widened without a transcoder, which needs a started library.
XMLCh *copyText(const char *text, MemoryManager *mm)
{
  if(text == 0) return 0;
  size_t length = std::strlen(text);
  XMLCh *copy = static_cast<XMLCh *>(mm->allocate((length + 1) * sizeof(XMLCh)));
  // The loop includes index `length`, so the terminator is copied too: "XQuery" has length 6 and
  // fills 7 units. The cast to unsigned char keeps a byte above 127 from being sign-extended.
  for(size_t i = 0; i <= length; ++i) copy[i] = static_cast<unsigned char>(text[i]);
  return copy;
}

void releaseText(XMLCh *&text, MemoryManager *mm)
{
  XMLString::release(&text, mm);
}

} // namespace

// textMM_ is the first member declared, so it is set before the copyText calls that use it; moving
// its declaration would break all the constructors.
XQException::XQException(const XMLCh *reason, const XMLCh *file, unsigned int line, unsigned int column,
                         const char *cppFile, unsigned int cppLine)
  : textMM_(textManager()), type_(copyText("XQException", textMM_)), error_(copyText(reason, textMM_)),
    function_(copyText("XQuery", textMM_)), cppFile_(cppFile), cppLine_(cppLine), line_(line), column_(column),
    file_(copyText(file, textMM_))
{
}

XQException::XQException(const XMLCh *type, const XMLCh *functionName, const XMLCh *reason,
                         const LocationInfo *info, const char *cppFile, unsigned int cppLine)
  : textMM_(textManager()), type_(copyText(type, textMM_)), error_(copyText(reason, textMM_)),
    function_(copyText(functionName, textMM_)), cppFile_(cppFile), cppLine_(cppLine), line_(0), column_(0),
    file_(0)
{
  // file_ must already be 0 here, because setting the position releases the old value.
  setXQueryPosition(info);
}

XQException::XQException(const char *type, const XMLCh *functionName, const XMLCh *reason,
                         const LocationInfo *info, const char *cppFile, unsigned int cppLine)
  : textMM_(textManager()), type_(copyText(type, textMM_)), error_(copyText(reason, textMM_)),
    function_(copyText(functionName, textMM_)), cppFile_(cppFile), cppLine_(cppLine), line_(0), column_(0),
    file_(0)
{
  setXQueryPosition(info);
}

// Asks for a manager afresh instead of taking o.textMM_, so a copy made after start-up moves from
// the heap to the global manager. Each object owns its own strings, and both destructors can
// release them.
XQException::XQException(const XQException &o)
  : textMM_(textManager()), type_(copyText(o.type_, textMM_)), error_(copyText(o.error_, textMM_)),
    function_(copyText(o.function_, textMM_)), cppFile_(o.cppFile_), cppLine_(o.cppLine_), line_(o.line_),
    column_(o.column_), file_(copyText(o.file_, textMM_))
{
}

XQException::~XQException()
{
  releaseText(type_, textMM_);
  releaseText(error_, textMM_);
  releaseText(function_, textMM_);
  releaseText(file_, textMM_);
}

void XQException::setXQueryPosition(const XMLCh *file, unsigned int line, unsigned int column)
{
  // Copied before the old text is released, since `file` may be this object's own getXQueryFile().
  // If the allocation throws, the old position is still whole.
  XMLCh *copy = copyText(file, textMM_);
  releaseText(file_, textMM_);
  file_ = copy;
  line_ = line;
  column_ = column;
}

void XQException::printDebug(const XMLCh *title) const
{
  std::cerr << std::endl;
  std::cerr << "===================" << std::endl;
  std::cerr << UTF8Str(title).str() << std::endl << std::endl;
  std::cerr << "Type: " << UTF8Str(type_).str() << std::endl;
  std::cerr << "Reason: " << UTF8Str(error_).str() << std::endl;
  std::cerr << "XQuery Location: " << UTF8Str(file_).str() << ":" << line_ << ":" << column_ << std::endl;
  // Streaming a null char pointer is undefined, hence the empty text in its place.
  std::cerr << "C++ Location: " << UTF8Str(function_).str() << ", " << (cppFile_ != 0 ? cppFile_ : "")
            << ":" << cppLine_ << std::endl;
  std::cerr << "===================" << std::endl;
}
