// fn:doc, fn:doc-available, document, fn:document-uri and fn:collection.
#include "functions/FunctionDoc.hpp"

#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUri.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Turns URI arguments into documents or collections by way of the dynamic context. The functions
// that load something share a pattern: static typing records the result type and the dependency on
// available documents or collections, and evaluation checks the URI before it asks the context to
// resolve it. fn:doc-available makes the same request as fn:doc but turns most failures into
// false, while document first resolves each reference against a base URI. fn:document-uri loads
// nothing and only asks its node.
const XMLCh FunctionDoc::name[] = u"doc";
const unsigned int FunctionDoc::minArgs = 1;
const unsigned int FunctionDoc::maxArgs = 1;
const XMLCh FunctionDocAvailable::name[] = u"doc-available";
const unsigned int FunctionDocAvailable::minArgs = 1;
const unsigned int FunctionDocAvailable::maxArgs = 1;
const XMLCh FunctionDocument::name[] = u"document";
const unsigned int FunctionDocument::minArgs = 1;
const unsigned int FunctionDocument::maxArgs = 2;
const XMLCh FunctionDocumentURI::name[] = u"document-uri";
const unsigned int FunctionDocumentURI::minArgs = 1;
const unsigned int FunctionDocumentURI::maxArgs = 1;
const XMLCh FunctionCollection::name[] = u"collection";
const unsigned int FunctionCollection::minArgs = 0;
const unsigned int FunctionCollection::maxArgs = 1;

namespace {

// `uri` with every backslash a slash, interned.
const XMLCh *slashes(const XMLCh *uri, XPath2MemoryManager *mm)
{
  std::u16string copy(uri);
  for(char16_t &c : copy)
    if(c == u'\\') c = u'/';
  // Pooled because the local copy is gone on return, while callers go on using the pointer.
  return mm->getPooledString(copy.c_str());
}

bool validURI(const XMLCh *uri, DynamicContext *context)
{
  return XPath2Utils::isValidURI(uri, context->getMemoryManager());
}

// Must run before calculateSRCForArguments, as the callers do: it clears the analysis and would
// wipe out whatever the arguments had added to it.
void typeDocuments(StaticAnalysis &src, const StaticType &type, unsigned int properties, bool collections)
{
  src.clear();
  src.getStaticType() = type;
  src.setProperties(properties);
  if(collections) src.availableCollectionsUsed(true);
  else src.availableDocumentsUsed(true);
}

// Null tells the resolver that there is no projection tree to apply.
const QueryPathNode *projection(const QueryPathNode *tree, DynamicContext *context)
{
  return context->getProjection() ? tree : 0;
}

} // namespace

FunctionDoc::FunctionDoc(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
}

ASTNode *FunctionDoc::staticTypingImpl(StaticContext *context)
{
  // An argument that is never empty gives exactly one document; one that may be empty gives zero
  // or one, matching the empty result in createSequence.
  const uint32_t min = args_[0]->getStaticAnalysis().getStaticType().getMin() >= 1 ? 1 : 0;
  typeDocuments(src_, StaticType(StaticType::DOCUMENT_TYPE, min, 1), 0x2F, false);
  return calculateSRCForArguments(context);
}

Sequence FunctionDoc::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = FunctionSupport::firstItem(this, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  // Backslashes are replaced before the check, so "dir\a.xml" is validated and resolved as
  // "dir/a.xml".
  const XMLCh *uri = slashes(item->asString(context), context->getMemoryManager());
  if(!validURI(uri, context)) VINTREL_RAISE(DocInvalidURI, this);
  return context->resolveDocument(uri, this, projection(queryPathTree_, context));
}

FunctionDocAvailable::FunctionDocAvailable(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
}

ASTNode *FunctionDocAvailable::staticTypingImpl(StaticContext *context)
{
  typeDocuments(src_, StaticType(StaticType::BOOLEAN_TYPE, 1, 1), 0, false);
  return calculateSRCForArguments(context);
}

Sequence FunctionDocAvailable::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = FunctionSupport::firstItem(this, 1, context);
  // An empty argument is answered with false, since the static type promises exactly one boolean.
  if(item.isNull()) return FunctionSupport::booleanResult(false, context);
  const XMLCh *uri = slashes(item->asString(context), context->getMemoryManager());
  // An invalid URI is still an error: this stands outside the try block, so it is not turned into
  // false.
  if(!validURI(uri, context)) VINTREL_RAISE(DocAvailableInvalidURI, this);
  bool available = false;
  try {
    // No projection tree is passed, as this class carries none.
    available = !context->resolveDocument(uri, this, 0).isEmpty();
  }
  catch(const QueryInterruptedException &) {
    throw;
  }
  catch(const QueryTimeoutException &) {
    throw;
  }
  catch(const XQException &) {
    // A document that cannot be retrieved or parsed is not available.
  }
  catch(const xercesc::XMLException &) {
  }
  return FunctionSupport::booleanResult(available, context);
}

FunctionDocument::FunctionDocument(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string*, node()", args, memMgr)
{
}

ASTNode *FunctionDocument::staticTypingImpl(StaticContext *context)
{
  typeDocuments(src_, StaticType(StaticType::DOCUMENT_TYPE, 0, StaticType::UNLIMITED), 0x2F, false);
  return calculateSRCForArguments(context);
}

Sequence FunctionDocument::createSequence(DynamicContext *context, int) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *base = 0;
  if(args_.size() == 2) {
    Item::Ptr node = FunctionSupport::firstItem(this, 2, context);
    Sequence baseURI = static_cast<const Node *>(node.get())->dmBaseURI(context);
    // A node without a base URI gives no base: every item then fails below.
    if(!baseURI.isEmpty()) base = baseURI.first()->asString(context);
  }
  else {
    // With one argument, references are relative to the base URI of the context.
    base = context->getBaseURI();
  }

  Sequence result(mm);
  Result uris = getParamNumber(1, context);
  for(Item::Ptr item = uris->next(context); item.notNull(); item = uris->next(context)) {
    const XMLCh *reference = item->asString(context);
    if(!validURI(reference, context)) VINTREL_RAISE(DocumentInvalidURI, this);
    // Tested inside the loop, so an empty first argument gives an empty result even without a
    // base. An absolute reference also needs a base to get past this point.
    if(base == 0) VINTREL_RAISE(ResolveUriInvalidResult, this);
    const XMLCh *uri = 0;
    try {
      xercesc::XMLUri baseUri(base, xercesc::XMLPlatformUtils::fgMemoryManager);
      xercesc::XMLUri resolved(&baseUri, reference, xercesc::XMLPlatformUtils::fgMemoryManager);
      // The resolved URI object owns this text and is destroyed at the end of the try block, so
      // the text is pooled for use after it.
      uri = mm->getPooledString(resolved.getUriText());
    }
    catch(const xercesc::XMLException &) {
      VINTREL_RAISE(ResolveUriInvalidResult, this);
    }
    Sequence docs = context->resolveDocument(uri, this, projection(queryPathTree_, context));
    // Documents are appended in the order of the references; nothing here sorts them or removes
    // duplicates.
    for(Sequence::iterator i = docs.begin(); i != docs.end(); ++i) result.addItem(*i);
  }
  return result;
}

FunctionDocumentURI::FunctionDocumentURI(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::ANY_URI_TYPE, 0, 1);
}

Sequence FunctionDocumentURI::createSequence(DynamicContext *context, int) const
{
  Item::Ptr node = FunctionSupport::firstItem(this, 1, context);
  // An empty argument gives an empty result, which the optional static type set in the constructor
  // allows for.
  if(node.isNull()) return Sequence(context->getMemoryManager());
  return static_cast<const Node *>(node.get())->dmDocumentURI(context);
}

FunctionCollection::FunctionCollection(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
}

ASTNode *FunctionCollection::staticTypingImpl(StaticContext *context)
{
  typeDocuments(src_, StaticType(StaticType::NODE_TYPE, 0, StaticType::UNLIMITED), 0x0D, true);
  return calculateSRCForArguments(context);
}

Sequence FunctionCollection::createSequence(DynamicContext *context, int) const
{
  const QueryPathNode *tree = projection(queryPathTree_, context);
  // The argument count is checked first because there may be no parameter 1 to read. A missing
  // argument and an empty one both select the default collection.
  Item::Ptr item = args_.empty() ? Item::Ptr() : FunctionSupport::firstItem(this, 1, context);
  if(item.isNull()) return context->resolveDefaultCollection(tree);
  // Unlike in fn:doc, backslashes are left as they are, so the URI is checked and resolved as
  // written.
  const XMLCh *uri = item->asString(context);
  if(!validURI(uri, context)) VINTREL_RAISE(CollectionInvalidURI, this);
  return context->resolveCollection(uri, this, tree);
}
