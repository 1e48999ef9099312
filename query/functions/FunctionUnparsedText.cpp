// FunctionUnparsedText: unparsed-text and its encoding finder.
#include "functions/FunctionUnparsedText.hpp"

#include <memory>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLURL.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionMatches.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATStringOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"

// Reads a whole resource into one string item. createSequence turns the first argument into an
// input source through findSource, opens it and decodes the stream into a buffer. For an XML media
// type the encoding comes from FindXMLEncoding, which starts a parse of the same source and leaves
// it by exception at the start-document event. The order of calls carries the precedence: the
// second argument is set on the source before the stream opens, and the encoding found by the
// parse replaces it just before the read.
const XMLCh FunctionUnparsedText::name[] = u"unparsed-text";
const unsigned int FunctionUnparsedText::minArgs = 1;
const unsigned int FunctionUnparsedText::maxArgs = 2;

// The string goes through the memory manager's pool before the throw, so find can still return it
// once the parse has been unwound.
void FindXMLEncoding::startDocumentEvent(const XMLCh *, const XMLCh *encoding)
{
  encoding_ = mm_->getPooledString(encoding);
  throw Done();
}

const XMLCh *FindXMLEncoding::find(xercesc::InputSource &src, DynamicContext *context)
{
  // encoding_ starts as null, so a parse that fails before the start-document event gives null.
  FindXMLEncoding handler(context->getMemoryManager());
  try {
    context->getDocumentCache()->parseDocument(src, &handler, context);
  }
  catch(const Done &) {
  }
  catch(const QueryInterruptedException &) {
    // The handler order matters: an XQException handler placed first would swallow any exception
    // type derived from it, and an interrupted query would run on.
    throw;
  }
  catch(const QueryTimeoutException &) {
    throw;
  }
  catch(const XQException &) {
    // Not readable or not well-formed: the fallback encodings apply.
  }
  catch(const xercesc::XMLException &) {
  }
  return handler.encoding_;
}

FunctionUnparsedText::FunctionUnparsedText(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?,string", args, memMgr)
{
}

ASTNode *FunctionUnparsedText::staticTypingImpl(StaticContext *context)
{
  // Cleared first because calculateSRCForArguments only adds to src_; typing the node a second
  // time must not build on the first result.
  src_.clear();
  // Zero or one: an empty first argument gives the empty sequence, not an empty string.
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 0, 1);
  src_.availableDocumentsUsed(true);
  return calculateSRCForArguments(context);
}

namespace {

// The entity resolver's source, else a URL's, else a local file's.
xercesc::InputSource *findSource(const XMLCh *reference, const XMLCh *base, DynamicContext *context)
{
  // An empty base string counts as no base for the URL and file steps; the resolver is handed the
  // base as it stands.
  const bool haveBase = base != 0 && *base != 0;
  xercesc::XMLEntityResolver *resolver = context->getXMLEntityResolver();
  if(resolver != 0) {
    xercesc::XMLResourceIdentifier id(xercesc::XMLResourceIdentifier::UnKnown, reference, 0, u"", base);
    xercesc::InputSource *src = resolver->resolveEntity(&id);
    // The caller takes ownership of the source, whichever of the routes made it.
    if(src != 0) return src;
  }
  // A reference that is no URL even against the base (a plain path) names a
  // local file, as it does for fn:doc.
  try {
    xercesc::XMLURL url = haveBase ? xercesc::XMLURL(base, reference) : xercesc::XMLURL(reference);
    // A URL that is still relative names no protocol to fetch with, so it falls through to the
    // file case just as a malformed one does.
    if(!url.isRelative()) return new xercesc::URLInputSource(url);
  }
  catch(const xercesc::MalformedURLException &) {
  }
  if(!haveBase) return new xercesc::LocalFileInputSource(reference);
  // weavePaths puts the reference in place of the last segment of the base: a/b.xq and c.txt give
  // a/c.txt. The result is allocated by the Xerces memory manager and must be given back to it on
  // both the normal and the throwing route.
  XMLCh *path = xercesc::XMLPlatformUtils::weavePaths(base, reference);
  std::unique_ptr<xercesc::LocalFileInputSource> src;
  try {
    src.reset(new xercesc::LocalFileInputSource(path));
  }
  catch(...) {
    xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(path);
    throw;
  }
  // The path can go while the source lives on, since a Xerces input source keeps its own copy of
  // its system id.
  xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(path);
  return src.release();
}

}

Sequence FunctionUnparsedText::createSequence(DynamicContext *context, int) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  Item::Ptr first = FunctionSupport::firstItem(this, 1, context);
  if(first.isNull()) return Sequence(mm);
  const XMLCh *reference = first->asString(context);
  // Checked before findSource, so an invalid reference reaches neither the entity resolver nor the
  // file system.
  if(!XPath2Utils::isValidURI(reference, mm)) VINTREL_RAISE(UnparsedTextInvalidURI, this);

  std::unique_ptr<xercesc::InputSource> src(findSource(reference, context->getBaseURI(), context));
  if(args_.size() == 2) src->setEncoding(FunctionSupport::stringArg(this, 2, context));

  xercesc::XMLBuffer text(FunctionSupport::BUFFER_SIZE, xercesc::XMLPlatformUtils::fgMemoryManager);
  // Opening, detecting and reading share this block, so a Xerces exception from any of them is
  // reported as one read error.
  try {
    std::unique_ptr<xercesc::BinInputStream> stream(src->makeStream());
    if(stream == 0)
      VINTREL_RAISE_TEXT(UnparsedTextUnreadable, XPath2Utils::concatStrings(u"Cannot read unparsed content from ",
                                                                             reference, mm),
                         0);
    // The type is null when the stream knows none; it is then matched as "", which is not XML.
    // "application/xhtml+xml" matches through the second alternative, with "xhtml" before the
    // "+xml"; "text/plain" and "image/svg+xml" do not match.
    const XMLCh *contentType = stream->getContentType();
    if(FunctionMatches::matches(contentType == 0 ? u"" : contentType, u"(text|application)/(xml|[^ +;]+\\+xml)",
                                u"i")) {
      // An encoding set on a Xerces input source overrides the document's own declaration, so the
      // second argument has to be removed before the parse can report what the document says. The
      // parse gets the source and not the open stream, whose read position therefore stays at the
      // start.
      src->setEncoding(0);
      src->setEncoding(FindXMLEncoding::find(*src, context));
    }
    XPath2Utils::readSource(stream.get(), mm, text, src->getEncoding(), false);
  }
  catch(const xercesc::XMLException &e) {
    VINTREL_RAISE_TEXT(UnparsedTextReadFailed,
                       XPath2Utils::concatStrings(u"Exception reading unparsed content: ", e.getMessage(), mm), 0);
  }
  return Sequence(context->getItemFactory()->createString(text.getRawBuffer(), context), mm);
}
