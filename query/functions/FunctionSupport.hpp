// Helpers of the built-in function classes: reading string arguments,
// choosing a collation, and one-item results.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSUPPORT_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSUPPORT_HPP

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/XQFunction.hpp"

struct ErrorSite;
enum class VintrelError;

class ATStringOrDerived;
class Collation;

namespace FunctionSupport {

// The first item of argument `number` (counted from 1), null when empty.
Item::Ptr firstItem(const XQFunction *func, size_t number, DynamicContext *context);
// The string of argument `number`'s first item; "" when it is empty.
const XMLCh *stringArg(const XQFunction *func, size_t number, DynamicContext *context);

// Argument `number`'s first item as an xs:string; a new zero-length string
// when it is empty.
RefCountPointer<const ATStringOrDerived> stringItemArg(const XQFunction *func, size_t number, DynamicContext *context);

// The collation named by argument `number`: its URI must make an xs:anyURI
// (else `invalid` is raised at `site`), and the context must know it
// ([err:FOCH0002]).
Collation *collationArg(const XQFunction *func, size_t number, DynamicContext *context, const ErrorSite &site,
                        VintrelError invalid);
// The same, where an invalid URI (the item factory's
// InvalidLexicalSpaceException) is reported as InvalidCollationURI at
// `site`.
Collation *checkedCollationArg(const XQFunction *func, size_t number, DynamicContext *context,
                               const ErrorSite &site);
// The collation of a call whose optional argument 3 names one: that one
// (an invalid URI is InvalidCollationURI), else the default collation.
Collation *optionalCollationArg(const XQFunction *func, DynamicContext *context, const ErrorSite &site);
// The codepoint collation of the context.
Collation *codepointCollation(const XQFunction *func, DynamicContext *context);

// For a call without arguments: appends fn:string() (of the context item)
// as its only argument, located at the call.
void defaultToContextString(XQFunction *func, StaticContext *context);

// Tab, line feed, carriage return and space.
inline bool isSpace(XMLCh c)
{
  return c == 0x9 || c == 0xA || c == 0xD || c == 0x20;
}

// One-item results, made by the context's item factory.
Sequence stringResult(const XMLCh *value, DynamicContext *context);
Sequence booleanResult(bool value, DynamicContext *context);

// Buffers of the function library start with room for this many characters.
const XMLSize_t BUFFER_SIZE = 1023;

}

#endif
