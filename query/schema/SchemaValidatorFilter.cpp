// SchemaValidatorFilter: pass-through without grammars.
#include "schema/SchemaValidatorFilter.hpp"

#include <xercesc/validators/common/GrammarResolver.hpp>

#include "exceptions/ExceptionClasses.hpp"

SchemaValidatorFilter::SchemaValidatorFilter(bool strict, EventHandler *next,
                                             xercesc::GrammarResolver *grammarResolver, xercesc::MemoryManager *,
                                             const LocationInfo *location)
  : EventFilter(next), strict_(strict), grammarResolver_(grammarResolver), location_(location)
{
}

void SchemaValidatorFilter::checkGrammars()
{
  if(grammarResolver_ == 0) return;
  xercesc::RefHashTableOfEnumerator<xercesc::Grammar> grammars = grammarResolver_->getGrammarEnumerator();
  if(grammars.hasMoreElements())
    throw DynamicErrorException(u"SchemaValidatorFilter::error",
                                u"Schema validation failed: validation against loaded schemas is not available "
                                u"[err:XQDY0027]",
                                location_, __FILE__, __LINE__);
}

void SchemaValidatorFilter::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  checkGrammars();
  EventFilter::startDocumentEvent(documentURI, encoding);
}

void SchemaValidatorFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  checkGrammars();
  EventFilter::startElementEvent(prefix, uri, localname);
}
