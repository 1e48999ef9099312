// UTF8Str: a scoped holder that turns a zero-terminated XMLCh string into
// UTF-8 text, for output and for 8-bit interfaces. The counterpart of XStr.
//
// Ownership is as for XStr: the holder frees the text through the given
// Xerces-C memory manager (or the general heap when it is null) unless
// adopt() hands it over.

#ifndef VINTREL_UTILS_UTF8STR_HPP
#define VINTREL_UTILS_UTF8STR_HPP

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class UTF8Str {
public:
  // A null text gives the empty string. A text that UTF-8 cannot represent
  // (one holding an unpaired surrogate) throws Xerces-C's
  // TranscodingException.
  explicit UTF8Str(const XMLCh *str, xercesc::MemoryManager *mm = nullptr);
  ~UTF8Str();

  UTF8Str(const UTF8Str &) = delete;
  UTF8Str &operator=(const UTF8Str &) = delete;

  const char *str() const { return str_; }
  // Gives up ownership: the caller frees the text with the manager passed to
  // the constructor (or delete[] when it was null). Later calls return null.
  char *adopt();

private:
  char *str_;
  xercesc::MemoryManager *mm_;
};

#endif
