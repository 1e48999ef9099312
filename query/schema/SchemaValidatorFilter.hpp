// SchemaValidatorFilter: validates the events it receives against the
// grammars of a grammar resolver and passes them on with the type
// annotations found. Here: the case of a resolver that holds no grammar,
// where there is nothing to validate against and the events pass
// unchanged. Validation against loaded schemas raises an error until the
// validator is built.
#ifndef VINTREL_SCHEMA_SCHEMAVALIDATORFILTER_HPP
#define VINTREL_SCHEMA_SCHEMAVALIDATORFILTER_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "events/EventHandler.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class GrammarResolver;
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class LocationInfo;

class SchemaValidatorFilter : public EventFilter
{
public:
  // Borrows everything.
  SchemaValidatorFilter(bool strict, EventHandler *next, xercesc::GrammarResolver *grammarResolver,
                        xercesc::MemoryManager *mm, const LocationInfo *location);

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;

private:
  void checkGrammars();

  bool strict_;
  xercesc::GrammarResolver *grammarResolver_;
  const LocationInfo *location_;
};

#endif
