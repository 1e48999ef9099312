// XStr: a scoped holder that turns 8-bit UTF-8 text (usually a literal) into
// a zero-terminated XMLCh string. UTF8Str (UTF8Str.hpp) goes the other way.
//
// The holder owns its text until it is destroyed or adopt() hands the text to
// the caller. The text comes from the given Xerces-C memory manager, or from
// the general heap when the manager is null, and goes back to the same place.

#ifndef VINTREL_UTILS_XSTR_HPP
#define VINTREL_UTILS_XSTR_HPP

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class XStr {
public:
  // A null text gives the empty string. Malformed UTF-8 makes the Xerces-C
  // transcoder throw.
  explicit XStr(const char *str, xercesc::MemoryManager *mm = nullptr);
  ~XStr();

  XStr(const XStr &) = delete;
  XStr &operator=(const XStr &) = delete;

  const XMLCh *str() const { return str_; }
  // Gives up ownership: the caller frees the text with the manager passed to
  // the constructor (or delete[] when it was null). Later calls return null.
  XMLCh *adopt();

private:
  XMLCh *str_;
  xercesc::MemoryManager *mm_;
};

#endif
