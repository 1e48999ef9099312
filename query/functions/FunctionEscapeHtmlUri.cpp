// FunctionEscapeHtmlUri: fn:escape-html-uri.
#include "functions/FunctionEscapeHtmlUri.hpp"

#include "functions/UriEscaping.hpp"

// Supplies the character test for fn:escape-html-uri and leaves the rest of the work to
// UriEscaping::escape.
const XMLCh FunctionEscapeHtmlUri::name[] = u"escape-html-uri";
const unsigned int FunctionEscapeHtmlUri::minArgs = 1;
const unsigned int FunctionEscapeHtmlUri::maxArgs = 1;

namespace {

bool htmlEscapes(unsigned int ch)
{
  // Space (0x20) and tilde (0x7E) are the ends of the copied range; a tab (0x09) and 0xE9 are
  // escaped.
  return ch < 0x20 || ch > 0x7E;
}

}

FunctionEscapeHtmlUri::FunctionEscapeHtmlUri(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionEscapeHtmlUri::createSequence(DynamicContext *context, int) const
{
  return UriEscaping::escape(this, context, htmlEscapes);
}
