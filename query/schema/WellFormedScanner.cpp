// WellFormedScanner: the well-formedness scanner that gives way to the full
// one at a document type declaration.
#include "schema/WellFormedScanner.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

XERCES_CPP_NAMESPACE_USE

WellFormedScanner::WellFormedScanner(GrammarResolver *resolver, MemoryManager *memMgr)
  : WellFormedScannerURIs(memMgr), WFXMLScanner(0, resolver, memMgr)
{
  setURIStringPool(&uris);
}

void WellFormedScanner::startScan() { schemaInstanceId_ = uris.addOrFind(SchemaSymbols::fgURI_XSI); }

void WellFormedScanner::scanDocTypeDecl()
{
  // The base scanner would skip the declaration, and with it the entities
  // and attribute defaults of the internal subset.
  throw NeedsFullScan();
}
