// FunctionIriToUri: fn:iri-to-uri.
#include "functions/FunctionIriToUri.hpp"

#include "functions/UriEscaping.hpp"

const XMLCh FunctionIriToUri::name[] = u"iri-to-uri";
const unsigned int FunctionIriToUri::minArgs = 1;
const unsigned int FunctionIriToUri::maxArgs = 1;

namespace {

bool iriEscapes(unsigned int ch)
{
  // The space and the characters an IRI allows beyond ASCII; every other
  // character, ASCII or supplementary, is copied.
  return ch == 0x20 || (ch >= 0xA0 && ch <= 0xD7FF) || (ch >= 0xE000 && ch <= 0xF8FF) || (ch >= 0xF900 && ch <= 0xFDCF) ||
         (ch >= 0xFDF0 && ch <= 0xFFEF);
}

}

FunctionIriToUri::FunctionIriToUri(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionIriToUri::createSequence(DynamicContext *context, int) const
{
  return UriEscaping::escape(this, context, iriEscapes);
}
