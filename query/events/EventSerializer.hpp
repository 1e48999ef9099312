// EventSerializer: writes an event stream as XML text to a Xerces-C format
// target. It is the engine's one writer of XML text (the debugger's output,
// node asString, callers serialising results), so its exact output is part of
// the interface: plain text, no indentation, and names and declarations
// written exactly as the events give them. Callers that need a
// namespace-well-formed stream put an NSFixupFilter in front of it.
//
// Free-standing items (events at top level) are written in forms of their
// own: an attribute as {uri}name="value", a namespace node as [prefix="uri"],
// an atomic value as its text.

#ifndef EVENTSERIALIZER_HPP
#define EVENTSERIALIZER_HPP

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "events/EventHandler.hpp"
#include "utils/VintrelExport.h"

class VINTREL_EXPORT EventSerializer : public EventHandler
{
public:
  // `encoding` and `xmlVersion` name the output encoding and the version
  // written in each XML declaration. The target is borrowed and is neither
  // flushed nor closed; `mm` must not be null. An encoding that the
  // transcoding service does not know makes the constructor throw.
  EventSerializer(const char *encoding, const char *xmlVersion, xercesc::XMLFormatTarget *target,
                  xercesc::MemoryManager *mm = xercesc::XMLPlatformUtils::fgMemoryManager);
  // Encoding "UTF-16", version "1.1".
  explicit EventSerializer(xercesc::XMLFormatTarget *target,
                           xercesc::MemoryManager *mm = xercesc::XMLPlatformUtils::fgMemoryManager);
  ~EventSerializer() override;

  // Write a line feed after each top-level item (off by default).
  void addNewlines(bool add) { addNewlines_ = add; }
  // Write an element without content as <a/> (on by default) or <a></a>.
  void useSelfClosingElement(bool selfClosing) { selfClosing_ = selfClosing; }
  // Write an XML declaration at each document start (on by default).
  void addXMLDeclarations(bool add) { xmlDecls_ = add; }

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                       const XMLCh *typeURI, const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void textEvent(const XMLCh *value) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                      const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;
  void atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value,
                       const XMLCh *typeURI, const XMLCh *typeName) override;
  void endEvent() override;

private:
  EventSerializer(const EventSerializer &);
  EventSerializer &operator=(const EventSerializer &);

  void init(const char *encoding, const char *xmlVersion);
  void markup();
  void text();
  void attrValue();
  // Writes `value` (its first `length` units) with `escapes`, each
  // character that must stay visible as a character reference.
  void escaped(const XMLCh *value, XMLSize_t length, xercesc::XMLFormatter::EscapeFlags escapes);
  void escaped(const XMLCh *value, xercesc::XMLFormatter::EscapeFlags escapes);
  void closeStartTag();
  void newline();

  xercesc::XMLFormatter formatter_;
  bool elementStarted_;   // a start tag is written without its closing '>'
  int level_;             // open documents and elements
  XMLCh *version_;        // owned, from mm_
  XMLCh *encoding_;       // owned, from mm_
  bool addNewlines_;
  bool selfClosing_;
  bool xmlDecls_;
  xercesc::MemoryManager *mm_;
};

#endif
