// FunctionStaticBaseURI: fn:static-base-uri.
#include "functions/FunctionStaticBaseURI.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQLiteral.hpp"
#include "context/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"

const XMLCh FunctionStaticBaseURI::name[] = u"static-base-uri";
const unsigned int FunctionStaticBaseURI::minArgs = 0;
const unsigned int FunctionStaticBaseURI::maxArgs = 0;

FunctionStaticBaseURI::FunctionStaticBaseURI(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "empty()", args, memMgr)
{
}

ASTNode *FunctionStaticBaseURI::staticResolution(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *base = context->getBaseURI();
  XQLiteral *literal = new(mm) XQLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"anyURI",
                                         mm->getPooledString(base == 0 ? u"" : base), AnyAtomicType::ANY_URI, mm);
  literal->setLocationInfo(this);
  return literal->staticResolution(context);
}

ASTNode *FunctionStaticBaseURI::staticTypingImpl(StaticContext *)
{
  return this;
}

Sequence FunctionStaticBaseURI::createSequence(DynamicContext *context, int) const
{
  return Sequence(context->getMemoryManager());
}
