// FunctionEncodeForUri: fn:encode-for-uri.
#include "functions/FunctionEncodeForUri.hpp"

#include "functions/UriEscaping.hpp"

// Percent-encodes a string for use inside a URI, by handing the shared escaping routine a test
// that picks the characters to encode.
const XMLCh FunctionEncodeForUri::name[] = u"encode-for-uri";
const unsigned int FunctionEncodeForUri::minArgs = 1;
const unsigned int FunctionEncodeForUri::maxArgs = 1;

namespace {

// Whatever is not on the kept list is encoded, including URI delimiters and all non-ASCII
// characters: in "a/b" the slash is encoded and the letters stay.
bool encodes(unsigned int ch)
{
  // ASCII letters and digits, and the unreserved marks "-_.~".
  const bool kept = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                    ch == u'-' || ch == u'_' || ch == u'.' || ch == u'~';
  return !kept;
}

}

FunctionEncodeForUri::FunctionEncodeForUri(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionEncodeForUri::createSequence(DynamicContext *context, int) const
{
  return UriEscaping::escape(this, context, encodes);
}
