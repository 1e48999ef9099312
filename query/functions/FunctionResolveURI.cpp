// FunctionResolveURI: fn:resolve-uri.
#include "functions/FunctionResolveURI.hpp"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUri.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Resolves a URI reference in three steps: an absolute reference is returned at once, otherwise a
// base is chosen and both strings are checked, and then Xerces joins them. Both ways out go
// through anyURI, which makes the typed value. The one-argument form depends on staticResolution
// having stored the base URI before createSequence runs.
const XMLCh FunctionResolveURI::name[] = u"resolve-uri";
const unsigned int FunctionResolveURI::minArgs = 1;
const unsigned int FunctionResolveURI::maxArgs = 2;

FunctionResolveURI::FunctionResolveURI(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?, string", args, memMgr)
{
}

ASTNode *FunctionResolveURI::staticResolution(StaticContext *context)
{
  if(args_.size() == 1) baseURI_ = context->getBaseURI();
  return resolveArguments(context);
}

ASTNode *FunctionResolveURI::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::ANY_URI_TYPE, 0, 1);
  return calculateSRCForArguments(context);
}

namespace {

// One xs:anyURI; a value the type refuses is FORG0002.
Sequence anyURI(const XMLCh *value, const LocationInfo *location, DynamicContext *context)
{
  try {
    return Sequence(context->getItemFactory()->createAnyURI(value, context), context->getMemoryManager());
  }
  catch(const InvalidLexicalSpaceException &) {
    VINTREL_RAISE(ResolveUriInvalidResult, location);
  }
}

}

Sequence FunctionResolveURI::createSequence(DynamicContext *context, int) const
{
  Item::Ptr first = FunctionSupport::firstItem(this, 1, context);
  if(first.isNull()) return Sequence(context->getMemoryManager());
  const XMLCh *reference = first->asString(context);
  // The false asks for a URI that needs no base. Such a reference returns before the base is
  // looked at, so a missing or malformed base raises no error for it.
  if(xercesc::XMLUri::isValidURI(false, reference)) return anyURI(reference, this, context);

  const XMLCh *base = 0;
  if(args_.size() == 1) {
    if(baseURI_ == 0) VINTREL_RAISE(BaseUriUndefined, this);
    base = baseURI_;
  }
  else {
    base = FunctionSupport::stringArg(this, 2, context);
  }
  // Here true lets the reference be relative; the base below must be absolute. When both are bad,
  // the error is the reference's.
  if(!xercesc::XMLUri::isValidURI(true, reference)) VINTREL_RAISE(ResolveUriInvalidRelative, this);
  if(!xercesc::XMLUri::isValidURI(false, base)) VINTREL_RAISE(ResolveUriInvalidBase, this);

  const XMLCh *resolved = 0;
  try {
    xercesc::XMLUri baseUri(base, xercesc::XMLPlatformUtils::fgMemoryManager);
    xercesc::XMLUri result(&baseUri, reference, xercesc::XMLPlatformUtils::fgMemoryManager);
    // The text belongs to result, which ends with this block, so it is pooled first.
    resolved = context->getMemoryManager()->getPooledString(result.getUriText());
  }
  catch(const xercesc::XMLException &) {
    VINTREL_RAISE(ResolveUriMalformed, this);
  }
  return anyURI(resolved, this, context);
}
