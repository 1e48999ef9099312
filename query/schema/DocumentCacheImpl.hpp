// DocumentCacheImpl: the document cache of both configurations. It owns one
// Xerces-C scanner and grammar resolver, turns document URIs into input
// sources, and drives the scanner over a document, turning its callbacks
// (document, PSVI, entity and error) into the engine's typed events for the
// context's sequence builder, or for any event handler.
//
// Documents are outside input: the scanner runs under a Xerces-C security
// manager with its standard entity-expansion limit, and a breach, like
// every other well-formedness error, is a parse error. Validity errors are
// ignored: the invalid parts of a document load untyped.
//
// One cache parses one document at a time, on the caller's thread.
#ifndef VINTREL_SCHEMA_DOCUMENTCACHEIMPL_HPP
#define VINTREL_SCHEMA_DOCUMENTCACHEIMPL_HPP

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLEntityHandler.hpp>
#include <xercesc/framework/XMLErrorReporter.hpp>
#include <xercesc/framework/psvi/PSVIHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RefVectorOf.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "exceptions/LocationInfo.hpp"
#include "items/DocumentCache.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class IGXMLScanner;
class XMLAttr;
class XMLReader;
class XMLGrammarPool;
class XMLStringPool;
class PSVIElement;
class DocTypeHandler;
XERCES_CPP_NAMESPACE_END

class WellFormedScanner;

class DocumentCacheImpl : public DocumentCache,
                          private xercesc::XMLDocumentHandler,
                          private xercesc::PSVIHandler,
                          private xercesc::XMLEntityHandler,
                          private xercesc::XMLErrorReporter
{
public:
  // Borrows `memMgr` and `pool` (null: the resolver makes its own pool).
  // Without `makeScanner` the grammar resolver and the scanner are made
  // when the cache first needs them (a const look-up included), so that
  // only a cache made with them may be read from several threads.
  DocumentCacheImpl(xercesc::MemoryManager *memMgr, xercesc::XMLGrammarPool *pool = 0, bool makeScanner = true);
  // A cache with a scanner of its own over the grammars of `parent`, its
  // PSVI flag and its schema locations; no entity resolver. Most runs of a
  // query read no document and look no type up through it, so its grammar
  // resolver and its scanner are made on first use.
  DocumentCacheImpl(const DocumentCacheImpl *parent, xercesc::MemoryManager *memMgr);
  ~DocumentCacheImpl() override;

  Node::Ptr loadDocument(const XMLCh *uri, DynamicContext *context, const QueryPathNode *projection) override;
  Node::Ptr parseDocument(xercesc::InputSource &srcToUse, DynamicContext *context,
                          const QueryPathNode *projection) override;
  // Scanner errors are raised as XMLParseException; exceptions of the
  // handler pass through.
  void parseDocument(xercesc::InputSource &srcToUse, EventHandler *handler, DynamicContext *context) override;

  // A new input source for `uri` relative to `baseURI`, owned by the
  // caller: a URL source for an absolute URL, else a local file.
  static xercesc::InputSource *resolveURI(const XMLCh *uri, const XMLCh *baseURI);

  void setXMLEntityResolver(xercesc::XMLEntityResolver *resolver) override { entityResolver_ = resolver; }
  xercesc::XMLEntityResolver *getXMLEntityResolver() const override { return entityResolver_; }
  bool getDoPSVI() const override { return doPSVI_; }
  void setDoPSVI(bool value) override { doPSVI_ = value; }

  // The types of the built-in and loaded schemas.
  xercesc::DatatypeValidator *getDatatypeValidator(const XMLCh *uri, const XMLCh *typeName) const override;
  bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName, const XMLCh *uriToCheck,
                               const XMLCh *typeNameToCheck) const override;
  xercesc::ComplexTypeInfo *getComplexTypeInfo(const XMLCh *uri, const XMLCh *typeName) const override;
  // From here on forGrammarResolver finds this cache.
  xercesc::GrammarResolver *getGrammarResolver() const override;
  bool isTypeDefined(const XMLCh *uri, const XMLCh *typeName) const override;
  // Global declarations only.
  xercesc::SchemaElementDecl *getElementDecl(const XMLCh *uri, const XMLCh *localName) const override;
  xercesc::SchemaAttDef *getAttributeDecl(const XMLCh *uri, const XMLCh *localName) const override;
  // The id of a namespace URI in the grammar resolver's pool (0: none), and
  // back.
  virtual unsigned int getSchemaUriId(const XMLCh *uri) const;
  const XMLCh *getSchemaUri(unsigned int id) const;

  // Imports the schema of `uri` from the first of `locations` (null: the
  // entity resolver's choice) that loads; a namespace imports once per
  // cache. Raises StaticErrorException [err:XQST0058] or [err:XQST0059].
  void addSchemaLocation(const XMLCh *uri, VectorOfStrings *locations, StaticContext *context,
                         const LocationInfo *location) override;

  // What schema validation of an event stream (SchemaValidatorFilter)
  // decides in place of the cache's own rules while it runs the scanner.
  class ValidationHooks
  {
  public:
    virtual ~ValidationHooks() {}
    // Every error the scanner reports; raises or records it.
    virtual void error(const XMLCh *domain, bool fatal, const XMLCh *text, const XMLCh *systemId,
                       const XMLCh *publicId, XMLFileLoc line, XMLFileLoc column) = 0;
    virtual void elementType(const xercesc::XMLElementDecl &decl, xercesc::PSVIElement *psvi, const XMLCh *&uri,
                             const XMLCh *&name) = 0;
  };
  // Scans `srcToUse` with schema validation always on, sending its events
  // to `handler` and its errors and element types to `hooks`.
  void validate(xercesc::InputSource &srcToUse, EventHandler *handler, ValidationHooks *hooks);
  // The cache whose scanner works over `resolver`, or null.
  static DocumentCacheImpl *forGrammarResolver(const xercesc::GrammarResolver *resolver);

  // A derived cache on `memMgr`, owned by the caller. Locks this cache's
  // grammar pool: from then on the shared grammars are only read.
  DocumentCache *createDerivedCache(xercesc::MemoryManager *memMgr) const override;

protected:
  void init(xercesc::XMLGrammarPool *pool, bool makeScanner);
  // The grammar resolver and the pool it reads, made on first use.
  xercesc::GrammarResolver *resolver() const { return grammarResolver_ != 0 ? grammarResolver_ : makeResolver(); }
  xercesc::GrammarResolver *makeResolver() const;
  // The scanner, made and set up on first use.
  xercesc::IGXMLScanner *scanner();
  // Lists the cache for forGrammarResolver, once.
  void enlist() const;
  // The annotation of an element that ends: the type its PSVI names
  // when it is valid (anyType when the PSVI names none), else untyped.
  void elementType(const xercesc::XMLElementDecl &decl, xercesc::PSVIElement *psvi, const XMLCh *&uri,
                           const XMLCh *&name) const;
  // Loads one schema document and records it for later documents.
  void loadSchema(const XMLCh *uri, const XMLCh *location, StaticContext *context, const LocationInfo *info);

  // Document callbacks.
  void docCharacters(const XMLCh *const chars, const XMLSize_t length, const bool cdataSection) override;
  void docComment(const XMLCh *const comment) override;
  void docPI(const XMLCh *const target, const XMLCh *const data) override;
  void endDocument() override;
  void endElement(const xercesc::XMLElementDecl &elemDecl, const unsigned int uriId, const bool isRoot,
                  const XMLCh *const prefixName) override;
  void endEntityReference(const xercesc::XMLEntityDecl &) override {}
  void ignorableWhitespace(const XMLCh *const, const XMLSize_t, const bool) override {}
  void resetDocument() override {}
  void startDocument() override;
  void startElement(const xercesc::XMLElementDecl &elemDecl, const unsigned int uriId, const XMLCh *const prefixName,
                    const xercesc::RefVectorOf<xercesc::XMLAttr> &attrList, const XMLSize_t attrCount,
                    const bool isEmpty, const bool isRoot) override;
  void startEntityReference(const xercesc::XMLEntityDecl &) override {}
  void XMLDecl(const XMLCh *const, const XMLCh *const, const XMLCh *const, const XMLCh *const) override {}

  // PSVI callbacks.
  void handleElementPSVI(const XMLCh *const localName, const XMLCh *const uri,
                         xercesc::PSVIElement *elementInfo) override;
  void handlePartialElementPSVI(const XMLCh *const, const XMLCh *const, xercesc::PSVIElement *) override {}
  void handleAttributesPSVI(const XMLCh *const localName, const XMLCh *const uri,
                            xercesc::PSVIAttributeList *psviAttributes) override;

  // Entity callbacks.
  void endInputSource(const xercesc::InputSource &) override {}
  bool expandSystemId(const XMLCh *const, xercesc::XMLBuffer &) override { return false; }
  void resetEntities() override {}
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *resourceIdentifier) override;
  void startInputSource(const xercesc::InputSource &) override {}

  // Error callbacks: warnings and validity errors are ignored, everything
  // else raises SAXParseException.
  void error(const unsigned int errCode, const XMLCh *const errDomain, const ErrTypes type,
             const XMLCh *const errorText, const XMLCh *const systemId, const XMLCh *const publicId,
             const XMLFileLoc lineNum, const XMLFileLoc colNum) override;
  void resetErrors() override {}

private:
  DocumentCacheImpl(const DocumentCacheImpl &);
  DocumentCacheImpl &operator=(const DocumentCacheImpl &);

  void refreshLocation();
  // Whether `src` may be scanned by the well-formedness scanner first: the
  // scan is not a validation, no schema can apply to the document (schema
  // processing is off, or no schema was imported or cached), and the
  // source can be read a second time should the document need the full
  // scanner.
  bool wellFormedMayDo(const xercesc::InputSource &src) const;
  // Scans `src` into `handler`, by the well-formedness scanner when
  // `wellFormed` (which may throw WellFormedScanner::NeedsFullScan), else
  // by the full one.
  void scan(xercesc::InputSource &src, EventHandler *handler, DynamicContext *context, bool wellFormed);
  // Ends the element whose start tag was just scanned.
  void finishElement(const xercesc::XMLElementDecl &elemDecl, unsigned int uriId, const XMLCh *prefix);
  // Ends a waiting empty element before any later event.
  void flushPendingEmpty();
  const XMLCh *nullIfEmpty(const XMLCh *s) const { return s == 0 || *s == 0 ? 0 : s; }
  const XMLCh *intern(const XMLCh *s) const;
  // The scanner's text of a URI number; the last one is kept, as most
  // names of a document share one namespace.
  const XMLCh *uriText(unsigned int uriId);
  static constexpr unsigned int NO_URI_ID = ~0u;

  // Null until resolver() makes it.
  mutable xercesc::GrammarResolver *grammarResolver_;
  // The pool made for a cache given none, or the view of the pool it was
  // given (deleted after the resolver); made with the resolver.
  mutable xercesc::XMLGrammarPool *ownedPool_;
  // The pool the cache was given, or null.
  xercesc::XMLGrammarPool *givenPool_;
  ValidationHooks *hooks_;
  // Null until scanner() makes it.
  xercesc::IGXMLScanner *scanner_;
  // Null until a plain document is first scanned.
  WellFormedScanner *wellFormed_;
  // The scanner of the current scan, whose callbacks come in: scanner_ or
  // wellFormed_.
  xercesc::XMLScanner *active_;
  // Stops the scanner caching the grammars of a document with an internal
  // subset: such a grammar is the document's own.
  xercesc::DocTypeHandler *docTypeWatcher_;
  xercesc::XMLEntityResolver *entityResolver_;
  bool doPSVI_;
  // True while a document is scanned: the external entities it names are
  // read only through the entity resolver.
  bool scanningDocument_;
  LocationInfo location_;
  // The scanner's reader when the location was last read, by address and
  // number, when it reads an external entity (or the document): while it
  // stays the current reader, the location reads its line and column
  // straight from it.
  const xercesc::XMLReader *locationReader_;
  XMLSize_t locationReaderNum_;
  unsigned int uriTextId_;
  const XMLCh *uriText_;
  EventHandler *events_;
  DynamicContext *context_;
  const xercesc::RefVectorOf<xercesc::XMLAttr> *pendingAttrs_;
  XMLSize_t pendingAttrCount_;
  xercesc::PSVIElement *pendingElementPSVI_;
  // An empty element whose end waits for its attributes' types.
  const xercesc::XMLElementDecl *pendingEmptyDecl_;
  unsigned int pendingEmptyUriId_;
  const XMLCh *pendingEmptyPrefix_;
  xercesc::XMLStringPool *importedNamespaces_;
  xercesc::XMLBuffer schemaLocations_;
  xercesc::XMLBuffer noNamespaceSchemaLocation_;
  xercesc::SecurityManager securityManager_;
  xercesc::MemoryManager *memMgr_;
  // Whether forGrammarResolver finds the cache.
  mutable bool enlisted_;
};

#endif
