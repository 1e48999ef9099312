// The error table's texts, the function names taken from the compiler's
// signatures, and the raising of each error as its class (ErrorTable.hpp).
#include "exceptions/ErrorTable.hpp"

#include <cstring>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLException.hpp>

namespace {

// How the two compilers spell an anonymous namespace in a signature.
const char *const ANONYMOUS[] = {"{anonymous}::", "(anonymous namespace)::"};

size_t anonymousAt(const char *p)
{
  for(const char *a : ANONYMOUS)
    if(std::strncmp(p, a, std::strlen(a)) == 0) return std::strlen(a);
  return 0;
}

// The function name of a signature: the name before the parameter list,
// back to the space that ends the return type (none for a constructor).
// Template arguments, anonymous namespaces and parameter lists hold spaces
// and brackets, so they are skipped by depth.
void copyFunctionName(const char *signature, char *out, unsigned int size)
{
  const char *end = signature;
  int depth = 0;
  while(*end != 0) {
    size_t skip = anonymousAt(end);
    if(skip != 0) {
      end += skip;
      continue;
    }
    if(*end == '<') ++depth;
    else if(*end == '>') --depth;
    else if(*end == '(' && depth == 0) break;
    ++end;
  }
  const char *begin = end;
  depth = 0;
  while(begin != signature) {
    char c = begin[-1];
    if(c == '>' || c == ')') ++depth;
    else if(c == '<' || c == '(') --depth;
    else if(c == ' ' && depth == 0) break;
    --begin;
  }
  // One compiler writes "T *f(...)", the pointer or reference mark with the
  // name.
  while(*begin == '*' || *begin == '&') ++begin;
  for(size_t skip; (skip = anonymousAt(begin)) != 0;) begin += skip;
  size_t length = static_cast<size_t>(end - begin);
  if(length >= size) length = size - 1;
  std::memcpy(out, begin, length);
  out[length] = 0;
}

// The engine's function names are ASCII.
void widen(const char *text, XMLCh *out)
{
  do *out++ = static_cast<unsigned char>(*text);
  while(*text++ != 0);
}

// Each row's class is named after the raising function; a syntax error, the
// base class itself, names the query ("XQuery") and takes its position in
// the query text from `location`.
template <class C>
[[noreturn]] void throwAs(const XMLCh *function, const XMLCh *message, const ErrorSite &site,
                          const LocationInfo *location)
{
  throw C(function, message, location, site.file, site.line);
}

template <>
[[noreturn]] void throwAs<XQException>(const XMLCh *, const XMLCh *message, const ErrorSite &site,
                                       const LocationInfo *location)
{
  XQException e(message, static_cast<const XMLCh *>(0), 0u, 0u, site.file, site.line);
  e.setXQueryPosition(location);
  throw e;
}

[[noreturn]] void raise(VintrelError error, const XMLCh *message, const ErrorSite &site, const LocationInfo *location)
{
  char name[256];
  copyFunctionName(site.function, name, sizeof name);
  XMLCh function[256];
  widen(name, function);
  switch(error) {
#define VINTREL_ERROR_THROW(Id, Class, text) \
  case VintrelError::Id: throwAs<Class>(function, message, site, location);
    VINTREL_ERRORS(VINTREL_ERROR_THROW)
#undef VINTREL_ERROR_THROW
  }
  throw XPath2ErrorException(function, message, location, site.file, site.line);
}

// The message: `prefix` (may be null) followed by the table's text.
[[noreturn]] void raiseWith(VintrelError error, const XMLCh *prefix, const ErrorSite &site,
                            const LocationInfo *location)
{
  xercesc::XMLBuffer message(1023);
  if(prefix != 0) message.append(prefix);
  message.append(errorText(error));
  raise(error, message.getRawBuffer(), site, location);
}

} // namespace

const XMLCh *errorText(VintrelError error)
{
  switch(error) {
#define VINTREL_ERROR_TEXT(Id, Class, text) \
  case VintrelError::Id: return text;
    VINTREL_ERRORS(VINTREL_ERROR_TEXT)
#undef VINTREL_ERROR_TEXT
  }
  return u"";
}

const char *errorFunctionName(const char *signature, char *buffer, unsigned int size)
{
  copyFunctionName(signature, buffer, size);
  return buffer;
}

void raiseError(VintrelError error, const ErrorSite &site, const LocationInfo *location)
{
  raise(error, errorText(error), site, location);
}

void raiseError(VintrelError error, const XMLCh *text, const ErrorSite &site, const LocationInfo *location)
{
  raiseWith(error, text, site, location);
}

void raiseXercesError(VintrelError error, const xercesc::XMLException &e, const ErrorSite &site,
                      const LocationInfo *location)
{
  raiseWith(error, e.getMessage(), site, location);
}
