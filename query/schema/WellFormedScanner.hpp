// WellFormedScanner: the Xerces-C well-formedness scanner (no DTD, no
// schema, no validation), for the documents that need none of those. It
// does a fraction of the work of the grammar-aware scanner per tag (no
// element and attribute declarations, no grammar look-ups, no PSVI), so
// DocumentCacheImpl scans a plain document with it first.
//
// A document that turns out to need more stops the scan with
// NeedsFullScan: one with a document type declaration (its internal
// subset may declare entities and attribute defaults, which this scanner
// skips), or, when schema processing is on, one with an attribute of the
// schema-instance namespace (a schema location, type or nil). The caller
// then scans it again with the full scanner; nothing read so far is kept.
#ifndef VINTREL_SCHEMA_WELLFORMEDSCANNER_HPP
#define VINTREL_SCHEMA_WELLFORMEDSCANNER_HPP

#include <xercesc/internal/WFXMLScanner.hpp>
#include <xercesc/util/StringPool.hpp>

// The URI pool of one scanner, a base made before the scanner and gone
// after it, so that the scanner never holds a pointer to a pool that is
// gone.
struct WellFormedScannerURIs {
  explicit WellFormedScannerURIs(xercesc::MemoryManager *memMgr) : uris(109, memMgr) {}
  xercesc::XMLStringPool uris;
};

class WellFormedScanner : private WellFormedScannerURIs, public xercesc::WFXMLScanner
{
public:
  // Thrown out of the scan when the document needs the full scanner.
  struct NeedsFullScan {
  };

  // Borrows `resolver` and `memMgr`. The URIs of the documents go to a
  // pool of the scanner's own, not the resolver's, which holds the
  // numbers of the schemas' namespaces.
  WellFormedScanner(xercesc::GrammarResolver *resolver, xercesc::MemoryManager *memMgr);

  // Called as a document starts: numbers the schema-instance namespace
  // in the scan's URI pool.
  void startScan();
  // The scan's number of the schema-instance namespace.
  unsigned int schemaInstanceId() const { return schemaInstanceId_; }

private:
  void scanDocTypeDecl() override;

  unsigned int schemaInstanceId_ = 0;
};

#endif
