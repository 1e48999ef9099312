// The Xerces-C event source of the stylesheet lexer: the progressive scan,
// the document callbacks that queue events, and the event queue.
#include "lexer/XercesXSLT2Lexer.hpp"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/internal/DGXMLScanner.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/GrammarResolver.hpp>

#include "context/DynamicContext.hpp"
#include "lexer/LexerText.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

using namespace xercesc;

namespace {

std::string utf8(const XMLCh *text)
{
  std::string out;
  if (text != nullptr) LexerText::appendUTF8(out, text, XMLString::stringLen(text));
  return out;
}

// Runs one scanning call; the message of the Xerces-C exception it throws,
// or nothing.
template <class Step> std::string scanFailure(Step step)
{
  try {
    step();
  } catch (const SAXException &e) {
    return utf8(e.getMessage());
  } catch (const XMLException &e) {
    return utf8(e.getMessage());
  }
  return std::string();
}

}  // namespace

XercesXSLT2Lexer::Event::Event(EventType t)
  : type(t), prefix(nullptr), uri(nullptr), localname(nullptr), value(1023, XMLPlatformUtils::fgMemoryManager),
    line(0), column(0), previous(nullptr), next(nullptr)
{
}

XercesXSLT2Lexer::XercesXSLT2Lexer(DynamicContext *context, const InputSource &source, Vintrel::Language language)
  : XSLT2Lexer(context, source, language), current_(nullptr), queueHead_(nullptr), queueTail_(nullptr),
    spareEvents_(nullptr), scanEnded_(false)
{
  grammarResolver_.reset(new (XMLPlatformUtils::fgMemoryManager)
                           GrammarResolver(nullptr, XMLPlatformUtils::fgMemoryManager));
  scanner_.reset(new (XMLPlatformUtils::fgMemoryManager)
                   DGXMLScanner(nullptr, grammarResolver_.get(), XMLPlatformUtils::fgMemoryManager));
  scanner_->setURIStringPool(grammarResolver_->getStringPool());
  scanner_->setDocHandler(this);
  scanner_->setEntityHandler(this);
  scanner_->setErrorReporter(this);
  scanner_->setDoNamespaces(true);
  // Expansion of entities in outside input is bounded (Xerces-C's standard
  // limit); a breach is a fatal error of the scan.
  scanner_->setSecurityManager(&securityManager_);

  std::string failure = scanFailure([&] { scanEnded_ = !scanner_->scanFirst(source, scanToken_); });
  if (failure.empty() && scanEnded_ && queueHead_ == nullptr)
    failure = scanError_.empty() ? "the document could not be read" : scanError_;
  if (!failure.empty()) {
    scanEnded_ = true;
    try {
      reportScanError(failure);
    } catch (...) {
      releaseEvents();
      throw;
    }
  }
}

XercesXSLT2Lexer::~XercesXSLT2Lexer()
{
  releaseEvents();
}

void XercesXSLT2Lexer::releaseEvents()
{
  delete current_;
  current_ = nullptr;
  for (Event **list : {&queueHead_, &spareEvents_}) {
    while (*list != nullptr) {
      Event *next = (*list)->next;
      delete *list;
      *list = next;
    }
  }
  queueTail_ = nullptr;
}

void XercesXSLT2Lexer::reportScanError(const std::string &message)
{
  std::string text = "Error parsing document: " + message;
  error(text.c_str());
}

void XercesXSLT2Lexer::nextEvent(yyltype *)
{
  if (current_ != nullptr) {
    if (current_->type == EV_END_DOCUMENT) return;
    // Used events are kept for reuse, with their buffers.
    current_->next = spareEvents_;
    spareEvents_ = current_;
    current_ = nullptr;
  }
  while (current_ == nullptr) {
    if (queueHead_ != nullptr) {
      current_ = queueHead_;
      queueHead_ = current_->next;
      if (queueHead_ == nullptr) queueTail_ = nullptr;
      else queueHead_->previous = nullptr;
      current_->next = nullptr;
      continue;
    }
    // A scan that ends without the end of the document (a fatal error, or
    // input that stops short) is a failure, never a wait; once the scanner
    // has given up it is not called again.
    std::string failure;
    if (scanEnded_) {
      failure = scanError_.empty() ? "unexpected end of the document" : scanError_;
    } else {
      failure = scanFailure([&] { scanEnded_ = !scanner_->scanNext(scanToken_); });
    }
    if (!failure.empty()) {
      scanEnded_ = true;
      reportScanError(failure);
      // Errors do not throw: end the token stream.
      current_ = new Event(EV_END_DOCUMENT);
    }
  }
}

XSLT2Lexer::EventType XercesXSLT2Lexer::getEventType()
{
  return current_ != nullptr ? current_->type : EV_END_DOCUMENT;
}

void XercesXSLT2Lexer::getEventName(const XMLCh *&prefix, const XMLCh *&uri, const XMLCh *&localname)
{
  prefix = current_->prefix;
  uri = current_->uri;
  localname = current_->localname;
}

void XercesXSLT2Lexer::getEventValue(const XMLCh *&value, unsigned int &length,
                                     std::vector<XQLexer::ValueOffset> &offsets)
{
  offsets.clear();
  value = current_->value.getRawBuffer();
  length = static_cast<unsigned int>(current_->value.getLen());
}

void XercesXSLT2Lexer::setEventLocation(yyltype *location)
{
  const int line = current_ != nullptr ? static_cast<int>(current_->line) : line_;
  const int column = current_ != nullptr ? static_cast<int>(current_->column) : column_;
  location->first_line = location->last_line = line_ = line;
  location->first_column = location->last_column = column_ = column;
  location->first_offset = location->last_offset = 0;
}

// An attribute value's position is that of its event.
void XercesXSLT2Lexer::setValueLocation(yyltype *location)
{
  setEventLocation(location);
}

XercesXSLT2Lexer::Event *XercesXSLT2Lexer::queue(EventType type, const XMLCh *prefix, const XMLCh *uri,
                                                 const XMLCh *localname)
{
  Event *event = spareEvents_;
  if (event != nullptr) {
    spareEvents_ = event->next;
    event->type = type;
    event->value.reset();
    event->line = event->column = 0;
    event->next = nullptr;
  } else {
    event = new Event(type);
  }
  event->prefix = pooled(prefix);
  event->uri = pooled(uri);
  event->localname = localname != nullptr ? memMgr_->getPooledString(localname) : nullptr;
  const Locator *locator = scanner_->getLocator();
  if (locator != nullptr) {
    event->line = locator->getLineNumber();
    event->column = locator->getColumnNumber();
  }
  event->previous = queueTail_;
  if (queueTail_ != nullptr) queueTail_->next = event;
  else queueHead_ = event;
  queueTail_ = event;
  return event;
}

// Absent and empty name parts are both null.
const XMLCh *XercesXSLT2Lexer::pooled(const XMLCh *text) const
{
  return text == nullptr || *text == 0 ? nullptr : memMgr_->getPooledString(text);
}

void XercesXSLT2Lexer::docCharacters(const XMLCh *const chars, const XMLSize_t length, const bool)
{
  queue(EV_TEXT, nullptr, nullptr, nullptr)->value.set(chars, length);
}

void XercesXSLT2Lexer::endDocument()
{
  queue(EV_END_DOCUMENT, nullptr, nullptr, nullptr);
}

void XercesXSLT2Lexer::endElement(const XMLElementDecl &, const unsigned int, const bool, const XMLCh *const)
{
  queue(EV_END_ELEMENT, nullptr, nullptr, nullptr);
}

void XercesXSLT2Lexer::startDocument()
{
  queue(EV_START_DOCUMENT, nullptr, nullptr, nullptr);
}

void XercesXSLT2Lexer::startElement(const XMLElementDecl &elemDecl, const unsigned int uriId,
                                    const XMLCh *const prefixName, const RefVectorOf<XMLAttr> &attrList,
                                    const XMLSize_t attrCount, const bool isEmpty, const bool)
{
  const XMLCh *elementURI = scanner_->getURIText(uriId);
  queue(EV_START_ELEMENT, prefixName, elementURI, elemDecl.getBaseName());
  const bool inXSLT = XPath2Utils::equals(elementURI, XMLChXSLTURI);
  const unsigned int xmlnsId = scanner_->getXMLNSNamespaceId();

  // Namespace events first, in the order of the start tag, then the other
  // attributes, so that an element's bindings apply to its own attributes.
  std::vector<bool> isNamespace(attrCount, false);
  for (XMLSize_t i = 0; i < attrCount; ++i) {
    const XMLAttr *attr = attrList.elementAt(i);
    const XMLCh *attrURI = scanner_->getURIText(attr->getURIId());
    if (attr->getURIId() == xmlnsId) {
      isNamespace[i] = true;
    } else if (XPath2Utils::equals(attr->getName(), XMLUni::fgXMLNSString)) {
      attrURI = XMLUni::fgXMLNSURIName;
      isNamespace[i] = true;
    } else if (XPath2Utils::equals(attr->getName(), u"xpath-default-namespace")) {
      isNamespace[i] = inXSLT ? attrURI == nullptr || *attrURI == 0 : XPath2Utils::equals(attrURI, XMLChXSLTURI);
    }
    if (isNamespace[i])
      queue(EV_NAMESPACE, attr->getPrefix(), attrURI, attr->getName())->value.set(attr->getValue());
  }
  for (XMLSize_t i = 0; i < attrCount; ++i) {
    if (isNamespace[i]) continue;
    const XMLAttr *attr = attrList.elementAt(i);
    queue(EV_ATTRIBUTE, attr->getPrefix(), scanner_->getURIText(attr->getURIId()), attr->getName())
      ->value.set(attr->getValue());
  }
  if (isEmpty) queue(EV_END_ELEMENT, nullptr, nullptr, nullptr);
}

// A stylesheet is outside input, read as documents are: an external DTD
// subset or external entity it names is read only when the embedder's
// resolver serves it, never fetched by the scanner from a file or URL of the
// stylesheet's choosing. Unserved, it reads as empty.
InputSource *XercesXSLT2Lexer::resolveEntity(XMLResourceIdentifier *resourceIdentifier)
{
  XMLEntityResolver *resolver = context_->getXMLEntityResolver();
  InputSource *src = resolver != nullptr ? resolver->resolveEntity(resourceIdentifier) : nullptr;
  if (src != nullptr || resourceIdentifier->getResourceIdentifierType() != XMLResourceIdentifier::ExternalEntity)
    return src;
  static const XMLByte nothing[] = {0};
  const XMLCh *systemId = resourceIdentifier->getSystemId();
  return new (XMLPlatformUtils::fgMemoryManager)
    MemBufInputSource(nothing, 0, systemId != nullptr ? systemId : XMLUni::fgZeroLenString, false,
                      XMLPlatformUtils::fgMemoryManager);
}

void XercesXSLT2Lexer::error(const unsigned int, const XMLCh *const, const ErrTypes type, const XMLCh *const errorText,
                             const XMLCh *const, const XMLCh *const, const XMLFileLoc, const XMLFileLoc)
{
  if (type != ErrType_Fatal || !scanError_.empty()) return;
  scanError_ = utf8(errorText);
}
