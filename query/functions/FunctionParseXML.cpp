// vintrel:parse-xml and vintrel:parse-html.
#include "functions/FunctionParseXML.hpp"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "schema/StaticType.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/ParsingFunctionImpl.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

namespace {

// While a string is parsed, external entities and DTDs are read only when
// the application's resolver supplies them; any other is read as empty
// text, so a query's string never makes the parser fetch a file or URL.
class ApplicationEntitiesOnly : public xercesc::XMLEntityResolver
{
public:
  // Installs itself in the cache for as long as it lives and remembers the resolver it displaces.
  // Without a cache it does nothing.
  explicit ApplicationEntitiesOnly(DocumentCache *cache)
    : cache_(cache), application_(cache != 0 ? cache->getXMLEntityResolver() : 0)
  {
    if(cache_ != 0) cache_->setXMLEntityResolver(this);
  }
  // Runs on the error path too, as the guard is a local object; otherwise the cache would go on
  // pointing at a destroyed resolver.
  ~ApplicationEntitiesOnly() override
  {
    if(cache_ != 0) cache_->setXMLEntityResolver(application_);
  }
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *id) override
  {
    // The application's resolver is asked first. Its null cannot be passed on, because Xerces
    // takes null as leave to open the system identifier itself.
    xercesc::InputSource *source = application_ != 0 ? application_->resolveEntity(id) : 0;
    if(source != 0) return source;
    static const XMLByte nothing[] = {0};
    // The length 0 keeps the array's single byte from being read, and false keeps the source from
    // adopting the static array. The source itself is new for each call, as Xerces deletes what a
    // resolver returns.
    return new xercesc::MemBufInputSource(nothing, 0, id->getSystemId(), false);
  }

private:
  DocumentCache *cache_;
  xercesc::XMLEntityResolver *application_;
};

}

const XMLCh FunctionParseXML::name[] = u"parse-xml";
const unsigned int FunctionParseXML::minArgs = 1;
const unsigned int FunctionParseXML::maxArgs = 1;

FunctionParseXML::FunctionParseXML(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ParsingFunction(name, args, memMgr, StaticType::DOCUMENT_TYPE)
{
}

Sequence FunctionParseXML::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = firstItem(this, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  // The input source below reads this buffer in place and does not adopt it. Its length is given
  // in bytes: the four characters of <a/> make 8.
  const XMLCh *text = item->asString(context);
  // The text is parsed as the UTF-16 it is, whatever encoding its XML
  // declaration names.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(text),
                                    xercesc::XMLString::stringLen(text) * sizeof(XMLCh), u"parse-xml", false,
                                    xercesc::XMLPlatformUtils::fgMemoryManager);
  source.setEncoding(xercesc::XMLUni::fgUTF16EncodingString);
  // Must be in place before parseDocument and is removed when this method is left, by return or by
  // exception.
  ApplicationEntitiesOnly guard(context->getDocumentCache());
  try {
    // The query path tree is passed only when the context asks for projection; otherwise 0 is
    // passed.
    Node::Ptr document = context->parseDocument(source, this, context->getProjection() ? getQueryPathTree() : 0);
    return Sequence(document, context->getMemoryManager());
  }
  catch(XMLParseException &e) {
    // Only a parse error is turned into this function's error; other exceptions pass through
    // unchanged.
    VINTREL_RAISE_TEXT(FunctionMessage, e.getError(), this);
  }
}

const XMLCh FunctionParseHTML::name[] = u"parse-html";
const unsigned int FunctionParseHTML::minArgs = 1;
const unsigned int FunctionParseHTML::maxArgs = 1;

FunctionParseHTML::FunctionParseHTML(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ParsingFunction(name, args, memMgr, StaticType::DOCUMENT_TYPE)
{
}

Sequence FunctionParseHTML::createSequence(DynamicContext *context, int) const
{
  return buildFromString(context, [this, context](const XMLCh *html, EventHandler *handler) {
    parseHTML(html, handler, context, this);
  });
}

void FunctionParseHTML::parseHTML(const XMLCh *, EventHandler *, DynamicContext *, const LocationInfo *location)
{
  VINTREL_RAISE(HTMLTidyUnsupported, location);
}
