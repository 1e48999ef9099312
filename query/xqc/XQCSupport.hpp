// What the objects of the C interface share: the report of an engine error
// to a client's handler, the mapping of engine exceptions to codes, item
// type codes, atomic values from text, and the three input sources that
// read query text and documents from a C string, a C FILE or a client's
// input stream.
#ifndef VINTREL_XQC_XQCSUPPORT_HPP
#define VINTREL_XQC_XQCSUPPORT_HPP

#include <cstdio>
#include <string>

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

#include "exceptions/ExceptionClasses.hpp"
#include "items/Item.hpp"
#include "xqc/xqc.h"

class DynamicContext;

namespace xqc {

// The namespace of the standard error codes.
extern const char ERROR_NAMESPACE[];

// Calls the handler (null: nothing) with `code`, the code found in the
// reason ("[err:NAME]", the first one) and the reason.
void reportXQCError(XQC_ErrorHandler *handler, XQC_Error code, const XQException &e);
// The same to the handler of a static context (null: nothing).
void reportStaticContextError(const XQC_StaticContext *context, XQC_Error code, const XQException &e);

// Group `group` of the first match of `pattern` in `text`, in UTF-8; empty
// without one. A bad pattern prints its message.
std::string getRegexGroup(const char *pattern, const XMLCh *text, int group);

// The engine's atomic type index of an item type code, or -1.
int toAtomicObjectType(XQC_ItemType type);
// An atomic value of the type from its UTF-8 lexical form; null for a code
// that is not atomic. An invalid form raises the factory's XQException.
Item::Ptr createAtomicFromText(XQC_ItemType type, const char *value, DynamicContext *context);
// The item type code of an item (0: none, or neither node nor atomic).
XQC_ItemType itemTypeOf(const Item::Ptr &item);

// Runs `f`, answering its code; an engine exception is reported to
// `handler` and answered as 10 (type), 9 (static) or 11 (any other); any
// other exception is 6, unreported.
template <class F> XQC_Error mapped(XQC_ErrorHandler *handler, F f)
{
  try {
    return f();
  }
  catch(const XPath2TypeMatchException &e) {
    reportXQCError(handler, XQC_TYPE_ERROR, e);
    return XQC_TYPE_ERROR;
  }
  catch(const StaticErrorException &e) {
    reportXQCError(handler, XQC_STATIC_ERROR, e);
    return XQC_STATIC_ERROR;
  }
  catch(const XQException &e) {
    reportXQCError(handler, XQC_DYNAMIC_ERROR, e);
    return XQC_DYNAMIC_ERROR;
  }
  catch(...) {
    return XQC_INTERNAL_ERROR;
  }
}

// Runs `f`; any exception is answered as `code`, unreported.
template <class F> XQC_Error guarded(F f, XQC_Error code = XQC_INTERNAL_ERROR)
{
  try {
    return f();
  }
  catch(...) {
    return code;
  }
}

// A NUL-terminated UTF-8 string, not copied; it must outlive the source.
class CharInputSource : public xercesc::InputSource
{
public:
  explicit CharInputSource(const char *text);
  xercesc::BinInputStream *makeStream() const override;

private:
  const char *text_;
};

// A C FILE, read where it stands and never closed; the reader detects the
// encoding.
class FileInputSource : public xercesc::InputSource
{
public:
  explicit FileInputSource(FILE *file);
  xercesc::BinInputStream *makeStream() const override;

private:
  FILE *file_;
};

// A client's input stream, adopted: destroying the source frees it.
class XQCInputSource : public xercesc::InputSource
{
public:
  explicit XQCInputSource(XQC_InputStream *stream);
  ~XQCInputSource() override;
  xercesc::BinInputStream *makeStream() const override;

private:
  XQC_InputStream *stream_;
};

} // namespace xqc

#endif
