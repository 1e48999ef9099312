// SchemaValidatorFilter: validates the events it receives against the
// schema grammars of a grammar resolver and passes them on with the type
// annotations that validation assigns (whitespace-normalised text of
// simple types, default attributes added).
//
// The filter validates one document or element (a ValidateArgumentCheckFilter
// in front of it ensures that): it collects the element's events as XML
// text and runs the Xerces-C scanner over it, with schema validation
// always on and the grammars of the resolver's pool. In strict mode every
// validity error raises "Schema validation failed: ... [err:XQDY0027]";
// in lax mode an invalid element (and so each of its ancestors) passes on
// untyped, as does an element that no schema declares. The text, comments
// and processing instructions passed on are the stream's own (the scanner
// drops text that a content model forbids).
#ifndef VINTREL_SCHEMA_SCHEMAVALIDATORFILTER_HPP
#define VINTREL_SCHEMA_SCHEMAVALIDATORFILTER_HPP

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "events/EventHandler.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class GrammarResolver;
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class EventSerializer;
class LocationInfo;
class NSFixupFilter;

class SchemaValidatorFilter : public EventFilter
{
public:
  // Borrows everything; `location` (may be null) is the query location of
  // the errors. Without a resolver (no schemas) the events pass untyped.
  SchemaValidatorFilter(bool strict, EventHandler *next, xercesc::GrammarResolver *grammarResolver,
                        xercesc::MemoryManager *mm, const LocationInfo *location);
  ~SchemaValidatorFilter() override;

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void textEvent(const XMLCh *value) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;

private:
  SchemaValidatorFilter(const SchemaValidatorFilter &);
  SchemaValidatorFilter &operator=(const SchemaValidatorFilter &);

  // Validates the collected element and sends the result on.
  void validate();

  bool strict_;
  xercesc::GrammarResolver *grammarResolver_;
  xercesc::MemoryManager *mm_;
  const LocationInfo *location_;
  unsigned int depth_;
  xercesc::MemBufFormatTarget text_;
  std::unique_ptr<EventSerializer> writer_;
  XPath2MemoryManagerImpl fixupMemory_;
  std::unique_ptr<NSFixupFilter> fixup_;
  // The text after each start tag, end tag, comment and processing
  // instruction of the collected element.
  std::vector<std::u16string> slots_;
  // Its comments (empty target) and processing instructions, as given.
  std::vector<std::pair<std::u16string, std::u16string> > marks_;
};

#endif
