// DocumentCacheImpl: construction, URI resolution, the parse drivers and the
// scanner callbacks that become typed events.
#include "schema/DocumentCacheImpl.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/framework/psvi/PSVIAttributeList.hpp>
#include <xercesc/framework/psvi/PSVIElement.hpp>
#include <xercesc/framework/psvi/XSSimpleTypeDefinition.hpp>
#include <xercesc/internal/IGXMLScanner.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/internal/ReaderMgr.hpp>
#include <xercesc/util/StringPool.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/GrammarResolver.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaAttDef.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/common/Grammar.hpp>
#include <xercesc/framework/XMLSchemaDescription.hpp>
#include <xercesc/validators/schema/SchemaGrammar.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>
#include <xercesc/validators/schema/XMLSchemaDescriptionImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/validators/DTD/DocTypeHandler.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/StaticErrorException.hpp"
#include "events/QueryPathTreeFilter.hpp"
#include "events/SequenceBuilder.hpp"
#include "exceptions/XMLParseException.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "schema/WellFormedScanner.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

XERCES_CPP_NAMESPACE_USE

const XMLCh DocumentCache::g_szUntyped[] = u"untyped";

bool DocumentCache::isNilled(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *nilValue)
{
  if(nilValue == 0 || *nilValue == 0 || typeName == 0) return false;
  // Only validation makes an element nilled. An untyped element is never
  // nilled, nor one annotated xs:anyType, which is what element
  // constructors give their elements under construction mode preserve.
  if(XMLString::equals(typeURI, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) &&
     (XMLString::equals(typeName, g_szUntyped) || XMLString::equals(typeName, SchemaSymbols::fgATTVAL_ANYTYPE)))
    return false;
  XMLCh *value = XMLString::replicate(nilValue);
  XMLString::collapseWS(value);
  bool nilled = XMLString::equals(value, SchemaSymbols::fgATTVAL_TRUE) || XMLString::equals(value, u"1");
  XMLString::release(&value);
  return nilled;
}

namespace {

const XMLCh *const XS = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

// The scanner refuses an internal subset while it caches the grammars it
// reads. A document's internal subset makes its grammars its own, so for
// that document the scanner stops caching (the grammars already cached,
// imported schemas among them, stay in use); parseDocument turns caching
// on again before each scan.
class DocTypeWatcher : public DocTypeHandler, public XMemory
{
public:
  explicit DocTypeWatcher(XMLScanner *scanner) : scanner_(scanner) {}

  void doctypeDecl(const DTDElementDecl &, const XMLCh *const, const XMLCh *const, const bool hasIntSubset,
                   const bool) override
  {
    if(hasIntSubset) scanner_->cacheGrammarFromParse(false);
  }
  void resetDocType() override {}

  void attDef(const DTDElementDecl &, const DTDAttDef &, const bool) override {}
  void doctypeComment(const XMLCh *const) override {}
  void doctypePI(const XMLCh *const, const XMLCh *const) override {}
  void doctypeWhitespace(const XMLCh *const, const XMLSize_t) override {}
  void elementDecl(const DTDElementDecl &, const bool) override {}
  void endAttList(const DTDElementDecl &) override {}
  void endIntSubset() override {}
  void endExtSubset() override {}
  void entityDecl(const DTDEntityDecl &, const bool, const bool) override {}
  void notationDecl(const XMLNotationDecl &, const bool) override {}
  void startAttList(const DTDElementDecl &) override {}
  void startIntSubset() override {}
  void startExtSubset() override {}
  void TextDecl(const XMLCh *const, const XMLCh *const) override {}

private:
  XMLScanner *scanner_;
};

// The namespace and name of a PSVI item's type: its member type when a
// union chose one, else its type; false when it has neither.
template <class PSVI>
bool psviType(PSVI *item, const XMLCh *&uri, const XMLCh *&name)
{
  XSTypeDefinition *type = item->getMemberTypeDefinition();
  if(type == 0) type = item->getTypeDefinition();
  if(type == 0) return false;
  uri = type->getNamespace();
  name = type->getName();
  return true;
}

// The blocks of the schema descriptions a grammar resolver makes and drops
// at once: the scanner asks the pool for the grammar of an element's
// namespace at every start tag the current grammar does not cover, and each
// miss builds a description (four allocations) only to look its key up.
// Freed blocks stay on a short list of the freeing thread for the next
// description instead of going back to the heap.
const size_t BLOCK_HEADER = 16;
const size_t BLOCK_GRAIN = 16;
const size_t BLOCK_CLASSES = 16;
const unsigned int BLOCKS_KEPT = 32;

// A thread's lists; they link the callers' parts of the blocks. Plain data
// in the initial TLS block, so that a look-up is one load off the thread
// pointer; `guarded` once the thread's BlockListsGuard will empty them.
struct BlockLists {
  void *head[BLOCK_CLASSES];
  unsigned int count[BLOCK_CLASSES];
  bool guarded;
  bool gone;
};
thread_local BlockLists tBlockLists __attribute__((tls_model("initial-exec"))) = {};

// Gives a thread's kept blocks back to the heap when the thread ends; its
// later frees go straight to the heap.
struct BlockListsGuard {
  ~BlockListsGuard()
  {
    BlockLists &lists = tBlockLists;
    for(size_t c = 0; c < BLOCK_CLASSES; ++c) {
      for(void *p = lists.head[c]; p != 0;) {
        void *next = *static_cast<void **>(p);
        std::free(static_cast<char *>(p) - BLOCK_HEADER);
        p = next;
      }
      lists.head[c] = 0;
      lists.count[c] = 0;
    }
    lists.gone = true;
  }
};

// The manager itself is never destroyed: a description may be freed during
// static destruction.
class DescriptionBlocks : public MemoryManager
{
public:
  static DescriptionBlocks *instance()
  {
    static DescriptionBlocks *blocks = new DescriptionBlocks;
    return blocks;
  }

  void *allocate(XMLSize_t size) override
  {
    size_t cls = sizeClass(size);
    BlockLists &lists = tBlockLists;
    if(cls < BLOCK_CLASSES && lists.count[cls] != 0) {
      void *p = lists.head[cls];
      lists.head[cls] = *static_cast<void **>(p);
      --lists.count[cls];
      return p;
    }
    void *block = std::malloc(BLOCK_HEADER + (cls < BLOCK_CLASSES ? (cls + 1) * BLOCK_GRAIN : size));
    if(block == 0) throw OutOfMemoryException();
    *static_cast<size_t *>(block) = cls;
    return static_cast<char *>(block) + BLOCK_HEADER;
  }

  void deallocate(void *p) override
  {
    if(p == 0) return;
    void *block = static_cast<char *>(p) - BLOCK_HEADER;
    size_t cls = *static_cast<size_t *>(block);
    BlockLists &lists = tBlockLists;
    if(cls >= BLOCK_CLASSES || lists.gone || lists.count[cls] >= BLOCKS_KEPT) {
      std::free(block);
      return;
    }
    if(!lists.guarded) {
      thread_local BlockListsGuard guard;
      (void)guard;
      lists.guarded = true;
    }
    // The class word stays in the header; the link takes the first word
    // of the caller's part.
    *static_cast<void **>(p) = lists.head[cls];
    lists.head[cls] = p;
    ++lists.count[cls];
  }

  MemoryManager *getExceptionMemoryManager() override { return XMLPlatformUtils::fgMemoryManager; }

private:
  static size_t sizeClass(XMLSize_t size) { return size == 0 ? 0 : (size - 1) / BLOCK_GRAIN; }
};

// A schema description made in one block: the scanner builds one at every
// start tag whose namespace has no grammar yet, keys a pool look-up with it
// and drops it, so that the namespace is kept inside the block when it is
// short, and the location hints are made on first use. Otherwise it keeps
// what Xerces-C's own description keeps: its own copy of the namespace and
// of each hint; the components and attributes it is given stay the
// caller's.
class KeyedSchemaDescription : public XMLSchemaDescription
{
public:
  KeyedSchemaDescription(const XMLCh *targetNamespace, MemoryManager *memMgr) : XMLSchemaDescription(memMgr)
  {
    setTargetNamespace(targetNamespace);
  }
  ~KeyedSchemaDescription() override
  {
    releaseNamespace();
    delete hints_;
  }

  const XMLCh *getGrammarKey() const override { return getTargetNamespace(); }
  ContextType getContextType() const override { return context_; }
  const XMLCh *getTargetNamespace() const override { return namespace_; }
  const RefArrayVectorOf<XMLCh> *getLocationHints() const override { return hints(); }
  const QName *getTriggeringComponent() const override { return triggering_; }
  const QName *getEnclosingElementName() const override { return enclosing_; }
  const XMLAttDef *getAttributes() const override { return attributes_; }

  void setContextType(ContextType type) override { context_ = type; }
  void setTargetNamespace(const XMLCh *const ns) override
  {
    releaseNamespace();
    if(ns == 0) return;
    XMLSize_t length = XMLString::stringLen(ns);
    XMLCh *copy = length < INLINE_CHARS
                    ? inline_
                    : static_cast<XMLCh *>(getMemoryManager()->allocate((length + 1) * sizeof(XMLCh)));
    std::memcpy(copy, ns, (length + 1) * sizeof(XMLCh));
    namespace_ = copy;
  }
  void setLocationHints(const XMLCh *const hint) override
  {
    hints()->addElement(XMLString::replicate(hint, getMemoryManager()));
  }
  void setTriggeringComponent(QName *const component) override { triggering_ = component; }
  void setEnclosingElementName(QName *const name) override { enclosing_ = name; }
  void setAttributes(XMLAttDef *const attributes) override { attributes_ = attributes; }

private:
  static const XMLSize_t INLINE_CHARS = 40;

  RefArrayVectorOf<XMLCh> *hints() const
  {
    if(hints_ == 0) hints_ = new(getMemoryManager()) RefArrayVectorOf<XMLCh>(4, true, getMemoryManager());
    return hints_;
  }
  void releaseNamespace()
  {
    if(namespace_ != 0 && namespace_ != inline_) getMemoryManager()->deallocate(const_cast<XMLCh *>(namespace_));
    namespace_ = 0;
  }

  ContextType context_ = CONTEXT_UNKNOWN;
  const XMLCh *namespace_ = 0;
  mutable RefArrayVectorOf<XMLCh> *hints_ = 0;
  const QName *triggering_ = 0;
  const QName *enclosing_ = 0;
  const XMLAttDef *attributes_ = 0;
  XMLCh inline_[INLINE_CHARS];
};

// A grammar resolver looks in its pool for the grammar of every start
// tag's namespace that no grammar covers yet: all of them in a document no
// schema applies to. While the pool holds no grammar but the scanner's own
// DTD grammar (cached under its fixed key as each scan starts), every such
// look-up misses, or finds the DTD grammar the scanner falls back on, so
// that a document's scan turns them off from its start; the first grammar
// cached into the pool (a schema the document names) turns them on again,
// and the scan's end puts back the scanner's setting.
class PooledGrammarUse
{
public:
  virtual ~PooledGrammarUse() {}

  void suspend(GrammarResolver *resolver, const XMLGrammarPool *pool)
  {
    RefHashTableOfEnumerator<Grammar> grammars = pool->getGrammarEnumerator();
    while(grammars.hasMoreElements()) {
      if(!XMLString::equals(grammars.nextElement().getGrammarDescription()->getGrammarKey(),
                            XMLUni::fgDTDEntityString))
        return;
    }
    resolver->useCachedGrammarInParse(false);
    suspended_ = resolver;
  }
  void resume()
  {
    if(suspended_ == 0) return;
    suspended_->useCachedGrammarInParse(true);
    suspended_ = 0;
  }

private:
  GrammarResolver *suspended_ = 0;
};

// Xerces-C makes a complex type's content model the first time a scanner
// validates against the type, unlocked; a compiled query's grammars are
// read by the runs of several threads at once, which would each make one
// and lose all but the last. Every content model of a schema grammar is
// made when the grammar enters the pool, before any run can read it.
void buildContentModels(Grammar *grammar)
{
  if(grammar == 0 || grammar->getGrammarType() != Grammar::SchemaGrammarType) return;
  SchemaGrammar *schema = static_cast<SchemaGrammar *>(grammar);
  if(RefHashTableOf<ComplexTypeInfo> *types = schema->getComplexTypeRegistry()) {
    RefHashTableOfEnumerator<ComplexTypeInfo> each(types);
    while(each.hasMoreElements()) each.nextElement().getContentModel();
  }
  RefHash3KeysIdPoolEnumerator<SchemaElementDecl> decls = schema->getElemEnumerator();
  while(decls.hasMoreElements())
    if(ComplexTypeInfo *type = decls.nextElement().getComplexTypeInfo()) type->getContentModel();
}

// The pool of a cache given none: Xerces-C's own, but its schema
// descriptions are made in one block each, from the recycled blocks.
class DocumentGrammarPool : public XMLGrammarPoolImpl, public PooledGrammarUse
{
public:
  explicit DocumentGrammarPool(MemoryManager *memMgr) : XMLGrammarPoolImpl(memMgr) {}

  // Only a grammar the pool took turns the look-ups on: a locked pool, the
  // one a derived cache sees, takes none and is read by other threads.
  bool cacheGrammar(Grammar *const grammar) override
  {
    bool cached = XMLGrammarPoolImpl::cacheGrammar(grammar);
    if(cached) {
      buildContentModels(grammar);
      resume();
    }
    return cached;
  }

  XMLSchemaDescription *createSchemaDescription(const XMLCh *const targetNamespace) override
  {
    DescriptionBlocks *blocks = DescriptionBlocks::instance();
    return new(blocks) KeyedSchemaDescription(targetNamespace, blocks);
  }
};

// A pool a cache is handed (another cache's, locked, or the caller's),
// seen through a view whose first schema model reports itself new. A
// grammar resolver takes the pool's model only when the pool reports a
// change; a locked pool never does, so a fresh resolver built a model of
// its own, which lacks the pool's grammars, and the scanner, finding no
// type object for an attribute of a list or union type of such a grammar,
// read through a null pointer.
class SharedGrammarPool : public XMLGrammarPool, public PooledGrammarUse
{
public:
  SharedGrammarPool(XMLGrammarPool *pool, MemoryManager *memMgr) : XMLGrammarPool(memMgr), pool_(pool) {}

  XSModel *getXSModel(bool &changed) override
  {
    XSModel *model = pool_->getXSModel(changed);
    if(first_) changed = true;
    first_ = false;
    return model;
  }

  bool cacheGrammar(Grammar *const grammar) override
  {
    bool cached = pool_->cacheGrammar(grammar);
    if(cached) {
      buildContentModels(grammar);
      resume();
    }
    return cached;
  }
  Grammar *retrieveGrammar(XMLGrammarDescription *const desc) override { return pool_->retrieveGrammar(desc); }
  Grammar *orphanGrammar(const XMLCh *const key) override { return pool_->orphanGrammar(key); }
  RefHashTableOfEnumerator<Grammar> getGrammarEnumerator() const override { return pool_->getGrammarEnumerator(); }
  bool clear() override { return pool_->clear(); }
  void lockPool() override { pool_->lockPool(); }
  void unlockPool() override { pool_->unlockPool(); }
  DTDGrammar *createDTDGrammar() override { return pool_->createDTDGrammar(); }
  SchemaGrammar *createSchemaGrammar() override { return pool_->createSchemaGrammar(); }
  XMLDTDDescription *createDTDDescription(const XMLCh *const systemId) override
  {
    return pool_->createDTDDescription(systemId);
  }
  XMLSchemaDescription *createSchemaDescription(const XMLCh *const ns) override
  {
    return pool_->createSchemaDescription(ns);
  }
  XMLStringPool *getURIStringPool() override { return pool_->getURIStringPool(); }
  void serializeGrammars(BinOutputStream *const out) override { pool_->serializeGrammars(out); }
  void deserializeGrammars(BinInputStream *const in) override { pool_->deserializeGrammars(in); }

private:
  XMLGrammarPool *pool_;
  bool first_ = true;
};

} // namespace

namespace {

// The caches by the grammar resolvers their scanners work over.
std::mutex gCachesLock;
std::map<const GrammarResolver *, DocumentCacheImpl *> gCaches;

} // namespace

DocumentCacheImpl::DocumentCacheImpl(MemoryManager *memMgr, XMLGrammarPool *pool, bool makeScanner)
  : grammarResolver_(0),
    ownedPool_(0),
    givenPool_(0),
    hooks_(0),
    scanner_(0),
    wellFormed_(0),
    active_(0),
    docTypeWatcher_(0),
    entityResolver_(0),
    doPSVI_(true),
    scanningDocument_(false),
    locationReader_(0),
    locationReaderNum_(0),
    uriTextId_(NO_URI_ID),
    uriText_(0),
    events_(0),
    context_(0),
    pendingAttrs_(0),
    pendingAttrCount_(0),
    pendingElementPSVI_(0),
    pendingEmptyDecl_(0),
    pendingEmptyUriId_(0),
    pendingEmptyPrefix_(0),
    importedNamespaces_(0),
    // Most caches never hold a location: the buffers start small (a
    // heap block that large costs more than the run that never uses it)
    // and grow as imports append.
    schemaLocations_(31, memMgr),
    noNamespaceSchemaLocation_(31, memMgr),
    securityManager_(),
    memMgr_(memMgr),
    enlisted_(false)
{
  init(pool, makeScanner);
}

DocumentCacheImpl::DocumentCacheImpl(const DocumentCacheImpl *parent, MemoryManager *memMgr)
  : DocumentCacheImpl(memMgr, parent->resolver()->getGrammarPool(), false)
{
  doPSVI_ = parent->doPSVI_;
  schemaLocations_.set(parent->schemaLocations_.getRawBuffer());
  noNamespaceSchemaLocation_.set(parent->noNamespaceSchemaLocation_.getRawBuffer());
}

DocumentCache *DocumentCacheImpl::createDerivedCache(MemoryManager *memMgr) const
{
  resolver()->getGrammarPool()->lockPool();
  return new(memMgr) DocumentCacheImpl(this, memMgr);
}

void DocumentCacheImpl::init(XMLGrammarPool *pool, bool makeScanner)
{
  givenPool_ = pool;
  if(!makeScanner) return;
  importedNamespaces_ = new(memMgr_) XMLStringPool(3, memMgr_);
  scanner();
}

GrammarResolver *DocumentCacheImpl::makeResolver() const
{
  if(givenPool_ == 0) ownedPool_ = new(memMgr_) DocumentGrammarPool(memMgr_);
  else ownedPool_ = new(memMgr_) SharedGrammarPool(givenPool_, memMgr_);
  grammarResolver_ = new(memMgr_) GrammarResolver(ownedPool_, memMgr_);
  if(givenPool_ != 0) {
    grammarResolver_->cacheGrammarFromParse(true);
    grammarResolver_->useCachedGrammarInParse(true);
  }
  return grammarResolver_;
}

IGXMLScanner *DocumentCacheImpl::scanner()
{
  if(scanner_ != 0) return scanner_;
  GrammarResolver *grammars = resolver();
  scanner_ = new(memMgr_) IGXMLScanner(0, grammars, memMgr_);
  scanner_->setURIStringPool(grammars->getStringPool());
  scanner_->cacheGrammarFromParse(true);
  scanner_->useCachedGrammarInParse(true);
  docTypeWatcher_ = new(memMgr_) DocTypeWatcher(scanner_);
  scanner_->setDocTypeHandler(docTypeWatcher_);
  scanner_->setDocHandler(this);
  scanner_->setEntityHandler(this);
  scanner_->setErrorReporter(this);
  scanner_->setPSVIHandler(this);
  scanner_->setDoNamespaces(true);
  scanner_->setDoSchema(true);
  scanner_->setValidationScheme(XMLScanner::Val_Auto);
  scanner_->setValidationConstraintFatal(false);
  // Bounds entity expansion with Xerces-C's standard limit.
  scanner_->setSecurityManager(&securityManager_);
  if(schemaLocations_.getLen() != 0) scanner_->setExternalSchemaLocation(schemaLocations_.getRawBuffer());
  if(noNamespaceSchemaLocation_.getLen() != 0)
    scanner_->setExternalNoNamespaceSchemaLocation(noNamespaceSchemaLocation_.getRawBuffer());
  enlist();
  if(active_ == 0) active_ = scanner_;
  return scanner_;
}

void DocumentCacheImpl::enlist() const
{
  if(enlisted_) return;
  std::lock_guard<std::mutex> lock(gCachesLock);
  gCaches[resolver()] = const_cast<DocumentCacheImpl *>(this);
  enlisted_ = true;
}

GrammarResolver *DocumentCacheImpl::getGrammarResolver() const
{
  enlist();
  return grammarResolver_;
}

DocumentCacheImpl *DocumentCacheImpl::forGrammarResolver(const GrammarResolver *resolver)
{
  std::lock_guard<std::mutex> lock(gCachesLock);
  auto found = gCaches.find(resolver);
  return found == gCaches.end() ? 0 : found->second;
}

DocumentCacheImpl::~DocumentCacheImpl()
{
  if(enlisted_) {
    std::lock_guard<std::mutex> lock(gCachesLock);
    gCaches.erase(grammarResolver_);
  }
  delete scanner_;
  delete wellFormed_;
  delete docTypeWatcher_;
  delete grammarResolver_;
  delete ownedPool_;
  delete importedNamespaces_;
}

InputSource *DocumentCacheImpl::resolveURI(const XMLCh *uri, const XMLCh *baseURI)
{
  MemoryManager *mm = XMLPlatformUtils::fgMemoryManager;
  try {
    XMLURL url(baseURI, uri, mm);
    if(!url.isRelative()) return new(mm) URLInputSource(url, mm);
  }
  catch(const MalformedURLException &) {
  }
  if(baseURI == 0 || *baseURI == 0) return new(mm) LocalFileInputSource(uri, mm);
  XMLCh *path = XMLPlatformUtils::weavePaths(baseURI, uri, mm);
  try {
    InputSource *src = new(mm) LocalFileInputSource(path, mm);
    mm->deallocate(path);
    return src;
  }
  catch(...) {
    mm->deallocate(path);
    throw;
  }
}

Node::Ptr DocumentCacheImpl::loadDocument(const XMLCh *uri, DynamicContext *context, const QueryPathNode *projection)
{
  InputSource *src = 0;
  if(entityResolver_ != 0) {
    XMLResourceIdentifier id(XMLResourceIdentifier::UnKnown, uri, 0, XMLUni::fgZeroLenString, context->getBaseURI());
    src = entityResolver_->resolveEntity(&id);
  }
  if(src == 0) src = resolveURI(uri, context->getBaseURI());
  std::unique_ptr<InputSource> owned(src);
  return parseDocument(*src, context, projection);
}

Node::Ptr DocumentCacheImpl::parseDocument(InputSource &srcToUse, DynamicContext *context,
                                           const QueryPathNode *projection)
{
  bool wellFormed = wellFormedMayDo(srcToUse);
  for(;;) {
    std::unique_ptr<SequenceBuilder> builder(context->createSequenceBuilder());
    std::unique_ptr<QueryPathTreeFilter> filter;
    EventHandler *receiver = builder.get();
    if(projection != 0) {
      filter.reset(new QueryPathTreeFilter(projection, builder.get()));
      receiver = filter.get();
    }
    try {
      scan(srcToUse, receiver, context, wellFormed);
    }
    catch(const WellFormedScanner::NeedsFullScan &) {
      // What was built so far goes with the builder; the full scanner
      // reads the document afresh.
      wellFormed = false;
      continue;
    }
    receiver->endEvent();
    Sequence seq = builder->getSequence();
    if(seq.isEmpty()) return Node::Ptr();
    return static_cast<const Node *>(seq.first().get());
  }
}

void DocumentCacheImpl::parseDocument(InputSource &srcToUse, EventHandler *handler, DynamicContext *context)
{
  // The handler's events cannot be taken back, so that a document that
  // turned out to need the full scanner could not be scanned again.
  scan(srcToUse, handler, context, false);
}

bool DocumentCacheImpl::wellFormedMayDo(const InputSource &src) const
{
  if(hooks_ != 0) return false;
  if(dynamic_cast<const LocalFileInputSource *>(&src) == 0 && dynamic_cast<const MemBufInputSource *>(&src) == 0)
    return false;
  if(!doPSVI_) return true;
  if(schemaLocations_.getLen() != 0 || noNamespaceSchemaLocation_.getLen() != 0) return false;
  // The full scanner validates the elements of any namespace the pool has
  // a schema grammar for; the scanner's own DTD grammar types nothing.
  RefHashTableOfEnumerator<Grammar> grammars = resolver()->getGrammarPool()->getGrammarEnumerator();
  while(grammars.hasMoreElements()) {
    if(grammars.nextElement().getGrammarType() != Grammar::DTDGrammarType) return false;
  }
  return true;
}

void DocumentCacheImpl::scan(InputSource &srcToUse, EventHandler *handler, DynamicContext *context, bool wellFormed)
{
  events_ = handler;
  context_ = context;
  pendingAttrs_ = 0;
  pendingAttrCount_ = 0;
  pendingElementPSVI_ = 0;
  pendingEmptyDecl_ = 0;

  if(wellFormed) {
    if(wellFormed_ == 0) {
      scanner();
      wellFormed_ = new(memMgr_) WellFormedScanner(resolver(), memMgr_);
      wellFormed_->setDocHandler(this);
      wellFormed_->setEntityHandler(this);
      wellFormed_->setErrorReporter(this);
      wellFormed_->setDoNamespaces(true);
      wellFormed_->setSecurityManager(&securityManager_);
    }
    struct Scanning {
      DocumentCacheImpl *cache;
      ~Scanning()
      {
        cache->scanningDocument_ = false;
        cache->active_ = cache->scanner_;
      }
    } scanning = {this};
    scanningDocument_ = true;
    active_ = wellFormed_;
    try {
      wellFormed_->scanDocument(srcToUse);
    }
    catch(const SAXException &e) {
      VINTREL_RAISE_TEXT(XMLParseMessage, e.getMessage(), 0);
    }
    catch(const XMLException &e) {
      VINTREL_RAISE_TEXT(XMLParseMessage, e.getMessage(), 0);
    }
    return;
  }

  scanner()->setDoSchema(doPSVI_);
  scanner_->cacheGrammarFromParse(true);
  active_ = scanner_;
  struct Scanning {
    bool &flag;
    PooledGrammarUse *use;
    ~Scanning()
    {
      flag = false;
      if(use != 0) use->resume();
    }
  } scanning = {scanningDocument_ = true, dynamic_cast<PooledGrammarUse *>(ownedPool_)};
  try {
    scanner_->scanDocument(srcToUse);
  }
  catch(const SAXException &e) {
    VINTREL_RAISE_TEXT(XMLParseMessage, e.getMessage(), 0);
  }
  catch(const XMLException &e) {
    VINTREL_RAISE_TEXT(XMLParseMessage, e.getMessage(), 0);
  }
}

void DocumentCacheImpl::validate(InputSource &srcToUse, EventHandler *handler, ValidationHooks *hooks)
{
  IGXMLScanner *validating = scanner();
  // The scanner's settings for documents come back however the scan ends.
  struct Restore {
    DocumentCacheImpl *cache;
    ~Restore()
    {
      cache->hooks_ = 0;
      cache->scanner_->setValidationScheme(XMLScanner::Val_Auto);
      cache->scanner_->setDoSchema(cache->doPSVI_);
    }
  } restore = {this};
  hooks_ = hooks;
  bool psvi = doPSVI_;
  doPSVI_ = true;
  validating->setValidationScheme(XMLScanner::Val_Always);
  try {
    scan(srcToUse, handler, 0, false);
  }
  catch(...) {
    doPSVI_ = psvi;
    throw;
  }
  doPSVI_ = psvi;
}

const XMLCh *DocumentCacheImpl::intern(const XMLCh *s) const
{
  return context_ == 0 ? s : context_->getMemoryManager()->getPooledString(s);
}

void DocumentCacheImpl::refreshLocation()
{
  const ReaderMgr *readers = active_->getReaderMgr();
  const XMLReader *current = readers->getCurrentReader();
  if(current != 0 && current == locationReader_ && current->getReaderNum() == locationReaderNum_) {
    location_.setLocationInfo(location_.getFile(), static_cast<unsigned int>(current->getLineNumber()),
                              static_cast<unsigned int>(current->getColumnNumber()));
    return;
  }
  // One look-up of the current external entity for all three fields; the
  // locator's own getters each make it again.
  ReaderMgr::LastExtEntityInfo info;
  readers->getLastExtEntityInfo(info);
  location_.setLocationInfo(info.systemId, static_cast<unsigned int>(info.lineNumber),
                            static_cast<unsigned int>(info.colNumber));
  // Inside an internal entity the location is looked up each time.
  bool external = current != 0 && current->getSource() == XMLReader::Source_External;
  locationReader_ = external ? current : 0;
  locationReaderNum_ = external ? current->getReaderNum() : 0;
}

const XMLCh *DocumentCacheImpl::uriText(unsigned int uriId)
{
  if(uriId != uriTextId_) {
    uriText_ = active_->getURIText(uriId);
    uriTextId_ = uriId;
  }
  return uriText_;
}

void DocumentCacheImpl::startDocument()
{
  // The scan has set up the resolver from the scanner's settings by now.
  if(active_ == scanner_ && scanner_->isUsingCachedGrammarInParse()) {
    if(PooledGrammarUse *use = dynamic_cast<PooledGrammarUse *>(ownedPool_))
      use->suspend(grammarResolver_, ownedPool_);
  }
  if(active_ == wellFormed_) wellFormed_->startScan();
  // A new scan's readers may reuse the last scan's addresses and numbers,
  // and its URI pool the last scan's numbers.
  locationReader_ = 0;
  uriTextId_ = NO_URI_ID;
  refreshLocation();
  events_->setLocationInfo(&location_);

  // Spaces, and nothing else, are escaped in the document URI.
  const XMLCh *systemId = active_->getLocator()->getSystemId();
  const XMLCh *documentURI = 0;
  if(systemId != 0) {
    XMLBuffer uri(1023, memMgr_);
    for(const XMLCh *c = systemId; *c != 0; ++c) {
      if(*c == u' ')
        uri.append(u"%20");
      else
        uri.append(*c);
    }
    documentURI = intern(uri.getRawBuffer());
  }
  events_->startDocumentEvent(documentURI, active_->getReaderMgr()->getCurrentEncodingStr());
}

void DocumentCacheImpl::startElement(const XMLElementDecl &elemDecl, const unsigned int uriId,
                                     const XMLCh *const prefixName, const RefVectorOf<XMLAttr> &attrList,
                                     const XMLSize_t attrCount, const bool isEmpty, const bool)
{
  if(active_ == wellFormed_ && doPSVI_) {
    // A schema location, type or nil attribute asks for schema processing.
    unsigned int xsiId = wellFormed_->schemaInstanceId();
    for(XMLSize_t i = 0; i < attrCount; ++i)
      if(attrList.elementAt(i)->getURIId() == xsiId) throw WellFormedScanner::NeedsFullScan();
  }
  refreshLocation();
  events_->startElementEvent(nullIfEmpty(prefixName), nullIfEmpty(uriText(uriId)),
                             elemDecl.getBaseName());
  pendingAttrs_ = &attrList;
  pendingAttrCount_ = attrCount;
  bool typed = doPSVI_ && active_ == scanner_ && scanner_->getCurrentGrammarType() == Grammar::SchemaGrammarType;
  if(!typed) handleAttributesPSVI(elemDecl.getBaseName(), uriText(uriId), 0);
  if(!isEmpty) return;
  if(!typed) {
    finishElement(elemDecl, uriId, prefixName);
    return;
  }
  // The scanner sends the types of the attributes and of the element
  // after this call; the end waits for both.
  pendingEmptyDecl_ = &elemDecl;
  pendingEmptyUriId_ = uriId;
  pendingEmptyPrefix_ = prefixName;
}

void DocumentCacheImpl::handleAttributesPSVI(const XMLCh *const, const XMLCh *const,
                                             PSVIAttributeList *psviAttributes)
{
  if(pendingAttrs_ == 0) return;
  unsigned int xmlnsId = active_->getXMLNSNamespaceId();
  for(XMLSize_t i = 0; i < pendingAttrCount_; ++i) {
    const XMLAttr *attr = pendingAttrs_->elementAt(i);
    if(attr->getURIId() == xmlnsId) {
      events_->namespaceEvent(attr->getName(), nullIfEmpty(attr->getValue()));
      continue;
    }
    if(XPath2Utils::equals(attr->getName(), XMLUni::fgXMLNSString)) {
      events_->namespaceEvent(0, nullIfEmpty(attr->getValue()));
      continue;
    }
    const XMLCh *uri = uriText(attr->getURIId());
    const XMLCh *typeURI = XS, *typeName = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
    if(psviAttributes != 0) {
      PSVIAttribute *psvi = psviAttributes->getAttributePSVIByName(attr->getName(), uri);
      if(psvi != 0 && psvi->getValidity() == PSVIItem::VALIDITY_VALID) {
        if(psviType(psvi, typeURI, typeName)) {
          typeURI = intern(typeURI);
          typeName = intern(typeName);
        }
        else {
          typeURI = XS;
          typeName = SchemaSymbols::fgDT_ANYSIMPLETYPE;
        }
      }
    }
    events_->attributeEvent(nullIfEmpty(attr->getPrefix()), nullIfEmpty(uri), attr->getName(), attr->getValue(),
                            nullIfEmpty(typeURI), typeName);
  }
  pendingAttrs_ = 0;
  pendingAttrCount_ = 0;
  if(pendingEmptyDecl_ != 0 && pendingElementPSVI_ != 0)
    finishElement(*pendingEmptyDecl_, pendingEmptyUriId_, pendingEmptyPrefix_);
}

void DocumentCacheImpl::handleElementPSVI(const XMLCh *const, const XMLCh *const, PSVIElement *elementInfo)
{
  pendingElementPSVI_ = elementInfo;
  if(pendingEmptyDecl_ != 0 && pendingAttrs_ == 0)
    finishElement(*pendingEmptyDecl_, pendingEmptyUriId_, pendingEmptyPrefix_);
}

void DocumentCacheImpl::flushPendingEmpty()
{
  if(pendingEmptyDecl_ != 0) finishElement(*pendingEmptyDecl_, pendingEmptyUriId_, pendingEmptyPrefix_);
}

void DocumentCacheImpl::elementType(const XMLElementDecl &, PSVIElement *psvi, const XMLCh *&typeURI,
                                    const XMLCh *&typeName) const
{
  typeURI = XS;
  typeName = g_szUntyped;
  if(psvi == 0 || psvi->getValidity() != PSVIItem::VALIDITY_VALID) return;
  if(psviType(psvi, typeURI, typeName)) {
    typeURI = intern(typeURI);
    typeName = intern(typeName);
  }
  else {
    typeURI = XS;
    typeName = SchemaSymbols::fgATTVAL_ANYTYPE;
  }
}

void DocumentCacheImpl::finishElement(const XMLElementDecl &elemDecl, unsigned int uriId, const XMLCh *prefix)
{
  pendingEmptyDecl_ = 0;
  const XMLCh *typeURI, *typeName;
  if(hooks_ != 0) hooks_->elementType(elemDecl, pendingElementPSVI_, typeURI, typeName);
  else elementType(elemDecl, pendingElementPSVI_, typeURI, typeName);
  pendingElementPSVI_ = 0;
  refreshLocation();
  events_->endElementEvent(nullIfEmpty(prefix), nullIfEmpty(uriText(uriId)), elemDecl.getBaseName(),
                           nullIfEmpty(typeURI), typeName);
}

void DocumentCacheImpl::endElement(const XMLElementDecl &elemDecl, const unsigned int uriId, const bool,
                                   const XMLCh *const prefixName)
{
  flushPendingEmpty();
  finishElement(elemDecl, uriId, prefixName);
}

void DocumentCacheImpl::docCharacters(const XMLCh *const chars, const XMLSize_t length, const bool)
{
  flushPendingEmpty();
  refreshLocation();
  events_->textEvent(chars, static_cast<unsigned int>(length));
}

void DocumentCacheImpl::docComment(const XMLCh *const comment)
{
  flushPendingEmpty();
  refreshLocation();
  events_->commentEvent(comment);
}

void DocumentCacheImpl::docPI(const XMLCh *const target, const XMLCh *const data)
{
  flushPendingEmpty();
  refreshLocation();
  events_->piEvent(target, data);
}

void DocumentCacheImpl::endDocument()
{
  flushPendingEmpty();
  refreshLocation();
  events_->endDocumentEvent();
}

InputSource *DocumentCacheImpl::resolveEntity(XMLResourceIdentifier *resourceIdentifier)
{
  InputSource *src = entityResolver_ == 0 ? 0 : entityResolver_->resolveEntity(resourceIdentifier);
  if(src != 0 || !scanningDocument_ ||
     resourceIdentifier->getResourceIdentifierType() != XMLResourceIdentifier::ExternalEntity)
    return src;
  // A document is outside input: an external DTD subset or external entity
  // it names is read only when the embedder's resolver serves it, never
  // fetched by the scanner from a file or URL of the document's choosing.
  // Unserved, it reads as empty.
  static const XMLByte nothing[] = {0};
  const XMLCh *systemId = resourceIdentifier->getSystemId();
  return new(memMgr_) MemBufInputSource(nothing, 0, systemId != 0 ? systemId : XMLUni::fgZeroLenString, false,
                                        memMgr_);
}

void DocumentCacheImpl::error(const unsigned int, const XMLCh *const errDomain, const ErrTypes type,
                              const XMLCh *const errorText, const XMLCh *const systemId,
                              const XMLCh *const publicId, const XMLFileLoc lineNum, const XMLFileLoc colNum)
{
  if(hooks_ != 0 && type != ErrType_Warning) {
    hooks_->error(errDomain, type == ErrType_Fatal, errorText, systemId, publicId, lineNum, colNum);
    return;
  }
  if(type == ErrType_Warning || XPath2Utils::equals(errDomain, XMLUni::fgValidityDomain)) return;
  throw SAXParseException(errorText, publicId, systemId, lineNum, colNum, memMgr_);
}

// Type lookups.

DatatypeValidator *DocumentCacheImpl::getDatatypeValidator(const XMLCh *uri, const XMLCh *typeName) const
{
  if(typeName == 0) return 0;
  return resolver()->getDatatypeValidator(uri == 0 ? XMLUni::fgZeroLenString : uri, typeName);
}

ComplexTypeInfo *DocumentCacheImpl::getComplexTypeInfo(const XMLCh *uri, const XMLCh *typeName) const
{
  Grammar *grammar = resolver()->getGrammar(uri == 0 ? XMLUni::fgZeroLenString : uri);
  if(grammar == 0 || grammar->getGrammarType() != Grammar::SchemaGrammarType) return 0;
  RefHashTableOf<ComplexTypeInfo> *registry = static_cast<SchemaGrammar *>(grammar)->getComplexTypeRegistry();
  if(registry == 0) return 0;
  XMLBuffer key(1023, memMgr_);
  if(uri != 0) key.set(uri);
  key.append(u',');
  key.append(typeName);
  return registry->get(key.getRawBuffer());
}

bool DocumentCacheImpl::isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName, const XMLCh *uriToCheck,
                                                const XMLCh *typeNameToCheck) const
{
  if(XPath2Utils::equals(typeName, typeNameToCheck) && XPath2Utils::equals(uri, uriToCheck)) return true;
  if(XPath2Utils::equals(uriToCheck, XS) && XPath2Utils::equals(typeNameToCheck, SchemaSymbols::fgATTVAL_ANYTYPE))
    return true;
  DatatypeValidator *dtv = getDatatypeValidator(uri, typeName);
  if(dtv != 0) return SimpleTypeDocumentCache::derivesFrom(dtv, uriToCheck, typeNameToCheck);

  for(ComplexTypeInfo *cti = getComplexTypeInfo(uri, typeName); cti != 0; cti = cti->getBaseComplexTypeInfo()) {
    if(XPath2Utils::equals(cti->getTypeLocalName(), typeNameToCheck) &&
       XPath2Utils::equals(cti->getTypeUri(), uriToCheck))
      return true;
    if(cti->getBaseComplexTypeInfo() == 0) {
      for(DatatypeValidator *v = cti->getDatatypeValidator(); v != 0; v = v->getBaseValidator()) {
        if(XPath2Utils::equals(v->getTypeLocalName(), typeNameToCheck) &&
           XPath2Utils::equals(v->getTypeUri(), uriToCheck))
          return true;
      }
    }
  }
  return false;
}

bool DocumentCacheImpl::isTypeDefined(const XMLCh *uri, const XMLCh *typeName) const
{
  if(getComplexTypeInfo(uri, typeName) != 0 || getDatatypeValidator(uri, typeName) != 0) return true;
  return XPath2Utils::equals(uri, XS) && (XPath2Utils::equals(typeName, DocumentCache::g_szUntyped) ||
                                          XPath2Utils::equals(typeName, SchemaSymbols::fgATTVAL_ANYTYPE));
}

unsigned int DocumentCacheImpl::getSchemaUriId(const XMLCh *uri) const
{
  return resolver()->getStringPool()->getId(uri == 0 ? XMLUni::fgZeroLenString : uri);
}

const XMLCh *DocumentCacheImpl::getSchemaUri(unsigned int id) const
{
  return resolver()->getStringPool()->getValueForId(id);
}

namespace {

SchemaGrammar *schemaGrammarFor(GrammarResolver *resolver, const XMLCh *uri)
{
  std::unique_ptr<XMLSchemaDescription> desc(
    resolver->getGrammarPool()->createSchemaDescription(uri == 0 ? XMLUni::fgZeroLenString : uri));
  Grammar *grammar = resolver->getGrammar(desc.get());
  if(grammar == 0 || grammar->getGrammarType() != Grammar::SchemaGrammarType) return 0;
  return static_cast<SchemaGrammar *>(grammar);
}

} // namespace

SchemaElementDecl *DocumentCacheImpl::getElementDecl(const XMLCh *uri, const XMLCh *localName) const
{
  SchemaGrammar *grammar = schemaGrammarFor(resolver(), uri);
  if(grammar == 0) return 0;
  return static_cast<SchemaElementDecl *>(
    grammar->getElemDecl(getSchemaUriId(uri), localName, 0, Grammar::TOP_LEVEL_SCOPE));
}

SchemaAttDef *DocumentCacheImpl::getAttributeDecl(const XMLCh *uri, const XMLCh *localName) const
{
  SchemaGrammar *grammar = schemaGrammarFor(resolver(), uri);
  if(grammar == 0 || grammar->getAttributeDeclRegistry() == 0) return 0;
  XMLAttDef *def = grammar->getAttributeDeclRegistry()->get(localName);
  return static_cast<SchemaAttDef *>(def);
}

// Schema import.

namespace {

void importMessage(XMLBuffer &buf, const XMLCh *uri, const XMLCh *location, const XMLCh *error)
{
  buf.set(u"An error occurred while trying to load the schema for namespace \"");
  buf.append(uri);
  buf.append(u"\"");
  if(location != 0) {
    buf.append(u" from \"");
    buf.append(location);
    buf.append(u"\"");
  }
  buf.append(u": ");
  buf.append(error);
}

} // namespace

void DocumentCacheImpl::addSchemaLocation(const XMLCh *uri, VectorOfStrings *locations, StaticContext *context,
                                          const LocationInfo *location)
{
  XMLBuffer message(1023, context->getMemoryManager());
  const XMLCh *key = uri == 0 ? XMLUni::fgZeroLenString : uri;
  if(importedNamespaces_ == 0) importedNamespaces_ = new(memMgr_) XMLStringPool(3, memMgr_);
  if(importedNamespaces_->exists(key)) {
    message.set(u"More than one 'import schema' specifies the same target namespace \"");
    message.append(key);
    VINTREL_RAISE_TEXT(SchemaImportedTwice, message.getRawBuffer(), location);
  }
  // The namespace counts as imported even when the import fails.
  importedNamespaces_->addOrFind(key);

  bool loaded = false;
  if(locations != 0) {
    for(const XMLCh *loc : *locations) {
      try {
        loadSchema(uri, loc, context, location);
        loaded = true;
        break;
      }
      catch(const SAXParseException &e) {
        importMessage(message, key, loc, e.getMessage());
      }

    }
  }
  else {
    try {
      loadSchema(uri, 0, context, location);
      loaded = true;
    }
    catch(const SAXParseException &e) {
      importMessage(message, key, 0, e.getMessage());
    }

  }
  if(loaded) return;
  if(message.getLen() == 0) {
    message.set(u"Schema for namespace \"");
    message.append(key);
    message.append(u"\" not found");
  }
  VINTREL_RAISE_TEXT(SchemaImportFailed, message.getRawBuffer(), location);
}

void DocumentCacheImpl::loadSchema(const XMLCh *uri, const XMLCh *location, StaticContext *context,
                                   const LocationInfo *info)
{
  if(XPath2Utils::equals(uri, XS)) return;

  Grammar *grammar = 0;
  std::unique_ptr<InputSource> source;
  if(entityResolver_ != 0) {
    XMLResourceIdentifier id(XMLResourceIdentifier::SchemaGrammar, location, uri, XMLUni::fgZeroLenString,
                             context->getBaseURI());
    source.reset(entityResolver_->resolveEntity(&id));
  }
  if(source) {
    if(location == 0) location = context->getMemoryManager()->getPooledString(source->getSystemId());
    grammar = scanner()->loadGrammar(*source, Grammar::SchemaGrammarType, true);
  }
  else if(location != 0) {
    const XMLCh *systemId = location;
    try {
      XMLURL url(context->getBaseURI(), location, context->getMemoryManager());
      systemId = context->getMemoryManager()->getPooledString(url.getURLText());
    }
    catch(const MalformedURLException &) {
    }
    grammar = static_cast<XMLScanner *>(scanner())->loadGrammar(systemId, Grammar::SchemaGrammarType, true);
  }
  if(grammar == 0)
    VINTREL_RAISE(SchemaNotFound, info);

  if(uri != 0 && *uri != 0) {
    schemaLocations_.append(u' ');
    schemaLocations_.append(uri);
    schemaLocations_.append(u' ');
    schemaLocations_.append(location);
    scanner()->setExternalSchemaLocation(schemaLocations_.getRawBuffer());
  }
  else {
    noNamespaceSchemaLocation_.set(location);
    scanner()->setExternalNoNamespaceSchemaLocation(noNamespaceSchemaLocation_.getRawBuffer());
  }
}
