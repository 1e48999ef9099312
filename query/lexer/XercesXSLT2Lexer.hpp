// XercesXSLT2Lexer: the event source of the stylesheet lexer. A Xerces-C
// scanner for DTD grammars reads the stylesheet progressively: each call
// for the next event lets it take one scanning step, whose callbacks are
// queued as events and handed to XSLT2Lexer one at a time. Comments,
// processing instructions, the XML declaration, entity boundaries and
// ignorable whitespace give no events. The stylesheet is outside input:
// entity expansion is bounded by Xerces-C's security manager, and external
// entities are fetched through the context's entity resolver when it has
// one.
#ifndef VINTREL_LEXER_XERCESXSLT2LEXER_HPP
#define VINTREL_LEXER_XERCESXSLT2LEXER_HPP

#include <memory>
#include <string>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLEntityHandler.hpp>
#include <xercesc/framework/XMLErrorReporter.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include "lexer/XSLT2Lexer.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class GrammarResolver;
class XMLScanner;
XERCES_CPP_NAMESPACE_END

class XercesXSLT2Lexer : public XSLT2Lexer, public xercesc::XMLDocumentHandler, public xercesc::XMLEntityHandler,
                         private xercesc::XMLErrorReporter
{
public:
  // Starts the scan of `source`; a stylesheet whose start cannot be read
  // reports "Error parsing document: ..." at once. Borrows the context and
  // the source, which must outlive the lexer.
  XercesXSLT2Lexer(DynamicContext *context, const xercesc::InputSource &source, Vintrel::Language language);
  ~XercesXSLT2Lexer() override;

  using XSLT2Lexer::error;

  XercesXSLT2Lexer(const XercesXSLT2Lexer &) = delete;
  XercesXSLT2Lexer &operator=(const XercesXSLT2Lexer &) = delete;

protected:
  void nextEvent(yyltype *location) override;
  EventType getEventType() override;
  void getEventName(const XMLCh *&prefix, const XMLCh *&uri, const XMLCh *&localname) override;
  void getEventValue(const XMLCh *&value, unsigned int &length,
                     std::vector<XQLexer::ValueOffset> &offsets) override;
  void setEventLocation(yyltype *location) override;
  void setValueLocation(yyltype *location) override;

  // XMLDocumentHandler
  void docCharacters(const XMLCh *const chars, const XMLSize_t length, const bool cdataSection) override;
  void docComment(const XMLCh *const) override {}
  void docPI(const XMLCh *const, const XMLCh *const) override {}
  void endDocument() override;
  void endElement(const xercesc::XMLElementDecl &elemDecl, const unsigned int uriId, const bool isRoot,
                  const XMLCh *const prefixName) override;
  void endEntityReference(const xercesc::XMLEntityDecl &) override {}
  void ignorableWhitespace(const XMLCh *const, const XMLSize_t, const bool) override {}
  void resetDocument() override {}
  void startDocument() override;
  void startElement(const xercesc::XMLElementDecl &elemDecl, const unsigned int uriId,
                    const XMLCh *const prefixName, const xercesc::RefVectorOf<xercesc::XMLAttr> &attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override;
  void startEntityReference(const xercesc::XMLEntityDecl &) override {}
  void XMLDecl(const XMLCh *const, const XMLCh *const, const XMLCh *const, const XMLCh *const) override {}

  // XMLEntityHandler
  void endInputSource(const xercesc::InputSource &) override {}
  bool expandSystemId(const XMLCh *const, xercesc::XMLBuffer &) override { return false; }
  void resetEntities() override {}
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *resourceIdentifier) override;
  void startInputSource(const xercesc::InputSource &) override {}

private:
  struct Event {
    explicit Event(EventType t);
    EventType type;
    const XMLCh *prefix;
    const XMLCh *uri;
    const XMLCh *localname;
    xercesc::XMLBuffer value;
    XMLFileLoc line;
    XMLFileLoc column;
    Event *previous;
    Event *next;
  };

  // XMLErrorReporter: keeps the text of the first error that ends the scan,
  // which is reported once the scanning step has returned.
  void error(const unsigned int errCode, const XMLCh *const errDomain, const ErrTypes type,
             const XMLCh *const errorText, const XMLCh *const systemId, const XMLCh *const publicId,
             const XMLFileLoc lineNum, const XMLFileLoc colNum) override;
  void resetErrors() override {}

  Event *queue(EventType type, const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname);
  const XMLCh *pooled(const XMLCh *text) const;
  // Reports the failure of a scanning step; `message` is UTF-8.
  void reportScanError(const std::string &message);
  void releaseEvents();

  std::unique_ptr<xercesc::GrammarResolver> grammarResolver_;
  std::unique_ptr<xercesc::XMLScanner> scanner_;
  xercesc::SecurityManager securityManager_;
  xercesc::XMLPScanToken scanToken_;
  Event *current_;
  Event *queueHead_;
  Event *queueTail_;
  // Events already handed out, linked by `next`, for queue() to reuse.
  Event *spareEvents_;
  // The scanner has stopped (at a fatal error or the end of its input) and
  // must not be called again.
  bool scanEnded_;
  // The first fatal error of the scanner, UTF-8; empty while there is none.
  std::string scanError_;
};

#endif
