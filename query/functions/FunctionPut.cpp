// FunctionPut: the checks of the node and URI and the resolution of the
// URI against the static base URI.
#include "functions/FunctionPut.hpp"

#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUri.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/PendingUpdateList.hpp"

// Turns a call of fn:put into a single pending update and writes nothing itself. Static resolution
// stores the base URI, static typing marks the call as updating, and createUpdateList then checks
// the node, finds the URI and resolves it. Static resolution must therefore come before
// evaluation, unless the constructor was given the base URI.
const XMLCh FunctionPut::name[] = u"put";
const unsigned int FunctionPut::minArgs = 1;
const unsigned int FunctionPut::maxArgs = 2;

FunctionPut::FunctionPut(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : FunctionPut(0, args, memMgr)
{
}

FunctionPut::FunctionPut(const XMLCh *baseURI, const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "node(), string?", args, memMgr), baseURI_(baseURI)
{
}

ASTNode *FunctionPut::staticResolution(StaticContext *context)
{
  baseURI_ = context->getBaseURI();
  return resolveArguments(context);
}

ASTNode *FunctionPut::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // An updating call must not be evaluated ahead of time and replaced by a constant.
  src_.forceNoFolding(true);
  src_.updating(true);
  return calculateSRCForArguments(context);
}

PendingUpdateList FunctionPut::createUpdateList(DynamicContext *context) const
{
  Node::Ptr node = static_cast<const Node *>(getParamNumber(1, context)->next(context).get());
  // The kinds are compared as pointers, which works because dmNodeKind answers with the constants
  // of Node themselves.
  if(node->dmNodeKind() != Node::document_string && node->dmNodeKind() != Node::element_string)
    VINTREL_RAISE(PutNodeKind, this);

  Item::Ptr uri;
  // An explicit but empty second argument leaves uri null and ends in the error below; the
  // document URI is used only when the argument is left out.
  if(getNumArgs() == 2) uri = getParamNumber(2, context)->next(context);
  else {
    Sequence documentURI = node->dmDocumentURI(context);
    if(!documentURI.isEmpty()) uri = documentURI.first();
  }
  if(uri.isNull()) VINTREL_RAISE(PutNoURI, this);
  // Required even when the URI is absolute, since the parser below is always given a base.
  if(baseURI_ == 0) VINTREL_RAISE(BaseUriUndefined, this);

  // A text the URI parser rejects is the caller's error like an invalid
  // xs:anyURI, not the parser's exception.
  Item::Ptr resolved;
  try {
    xercesc::XMLUri base(baseURI_, xercesc::XMLPlatformUtils::fgMemoryManager);
    // A relative URI replaces the last step of the base path: out/a.xml against /in/q.xq gives
    // /in/out/a.xml.
    xercesc::XMLUri full(&base, uri->asString(context), xercesc::XMLPlatformUtils::fgMemoryManager);
    resolved = context->getItemFactory()->createAnyURI(full.getUriText(), context);
  }
  catch(const XQException &) {
    VINTREL_RAISE(PutInvalidURI, this);
  }
  catch(const xercesc::XMLException &) {
    VINTREL_RAISE(PutInvalidURI, this);
  }
  return PendingUpdateList(PendingUpdate(PendingUpdate::PUT, node, resolved, this));
}
