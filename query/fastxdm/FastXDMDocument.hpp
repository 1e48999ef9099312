// FastXDMDocument: the compact read-only tree of the default document
// model. It is an event handler: the events of one document, element or
// lone leaf node are stored in three flat arrays of fixed-size records, in
// document order: nodes, attributes and namespace bindings. Every link
// between records is a 32-bit index into its array (NO_INDEX for none);
// element, attribute and namespace names are indexes into a table of
// distinct names, and type annotations into a table of distinct types, so
// that a record holds no string pointer it shares with its neighbours.
// A node record is 16 bytes: what few records need lives beside the
// arrays (a document node's URI and encoding, a processing instruction's
// target, the element types of a document whose elements have several),
// and an element finds its namespace bindings by their owner.
// Text, comment and attribute values are copied into the document's own
// text store. A large document's node and attribute arrays grow in place,
// in address ranges reserved from the system (see Mapping), so that no
// record is copied as they grow; endEvent appends the terminating
// records and trims every array of more than a little spare room, and
// from then on nothing changes.
//
// The node items (FastXDMNodeImpl.hpp, FastXDMAttributeNodeImpl.hpp) and the
// axes (FastXDMAxis.hpp) hold a counted pointer to the document and a raw
// pointer to one record; they follow links and read names through the
// document, and navigate by pointer arithmetic over the records:
//  - the parent of a node of level L > 0 is the nearest earlier record of a
//    lower level; level 0 nodes have no parent. endEvent records each
//    node's parent index (4 bytes a node), so that walks up over long
//    sibling lists do not scan back over every earlier sibling's subtree;
//  - a node's children are the records after it of level L + 1 up to the
//    first record of level L or less, also chained by nextSibling;
//  - an element's attributes (and namespace bindings) are one run of
//    records owned by it, ended by a record of another owner;
//  - each non-empty array ends with a terminator: a KIND_END node record of
//    level 0, a sentinel attribute and a sentinel namespace with no owner.
//
// The arrays come from the memory manager given at construction and go back
// to it in the destructor: a document must not outlive that manager. The
// exceptions are the node and attribute arrays of a large document, which
// are mapped from the system and unmapped by the destructor
// (mappedBytes counts them). The
// document object itself, and with it the first arrays of a small one that
// create made, comes from the small-object pool.
#ifndef VINTREL_FASTXDM_FASTXDMDOCUMENT_HPP
#define VINTREL_FASTXDM_FASTXDMDOCUMENT_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <xercesc/framework/XMLBuffer.hpp>

#include "events/EventHandler.hpp"
#include "runtime/ReferenceCounted.hpp"

class DynamicContext;
class FastXDMPathSummary;
class XPath2MemoryManager;

class FastXDMDocument : public ReferenceCounted, public EventHandler
{
public:
  typedef RefCountPointer<FastXDMDocument> Ptr;

  enum RecordKind {
    KIND_DOCUMENT = 0,
    KIND_ELEMENT = 1,
    KIND_TEXT = 2,
    KIND_COMMENT = 3,
    KIND_PI = 4,
    KIND_END = 5
  };

  // An index into one of the record arrays or tables.
  typedef unsigned int Index;
  static constexpr Index NO_INDEX = ~0u;

  // An entry of the name table. A namespace binding's name has its prefix
  // and URI (null: an undeclaration) and no local name.
  struct Name {
    const XMLCh *prefix;
    const XMLCh *uri;
    const XMLCh *localName;
  };
  // An entry of the type table. Not interned: the sender passes strings
  // that live as long as the document (schema type names, static
  // constants).
  struct Type {
    const XMLCh *uri;
    const XMLCh *name;
  };

  struct ElementContent {
    Index firstAttribute;
    Index name;
  };
  // A text, comment or processing instruction's value.
  struct LeafContent {
    const XMLCh *value;
  };

  struct Node {
    unsigned int kind : 3;
    unsigned int level : 29;
    Index nextSibling;
    union {
      ElementContent elem;
      LeafContent leaf;
    } data;
  };

  struct Attribute {
    Index owner;
    Index name;
    Index type;
    const XMLCh *value;
  };

  struct Namespace {
    Index owner;
    Index name;
  };

  // Capacities 1000 nodes, 500 attributes, 5 namespace bindings. Borrows
  // `memMgr`. Below 1000 nodes the text buffer starts small too.
  explicit FastXDMDocument(XPath2MemoryManager *memMgr);
  FastXDMDocument(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                  XPath2MemoryManager *memMgr);
  ~FastXDMDocument() override;

  // The same document as the constructor makes, but a small one (a
  // constructed item) shares one heap block with its first arrays, so
  // that it costs one allocation instead of two. The caller owns the
  // result, through a Ptr.
  static FastXDMDocument *create(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                                 XPath2MemoryManager *memMgr);

  // Every document comes from the small-object pool, alone or with its
  // small block (create), behind a word that keeps the block's size for
  // the delete.
  static void *operator new(size_t size) { return allocateBlock(size); }
  static void operator delete(void *p) { releaseBlock(p); }

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  // With nothing open, the end events raise Xerces-C's EmptyStackException.
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;
  // Finishes the document; no event may follow.
  void endEvent() override;

  // The steps of a constructed element's events that know where they
  // are (XQElementConstructor::buildFlat): the document holds the one
  // element that startElementEvent began, and nothing else is open.
  // flatAttribute is attributeEvent for an attribute of that element of
  // xs:untypedAtomic, before any content; endFlatElement is
  // endElementEvent for the element, then endEvent. They store what those
  // events store, without asking where the element is or which tables
  // are in use (an element of one record of content or none, in its
  // first block, is finished in place).
  void flatAttribute(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value);
  void endFlatElement(const XMLCh *typeURI, const XMLCh *typeName);

  // Read access, valid once the document is finished. Counts include the
  // terminators.
  unsigned int getNumNodes() const { return numNodes_; }
  unsigned int getNumAttributes() const { return numAttributes_; }
  unsigned int getNumNamespaces() const { return numNamespaces_; }
  const Node *getNode(unsigned int i) const;
  Node *getNode(unsigned int i);
  const Attribute *getAttribute(unsigned int i) const;
  Attribute *getAttribute(unsigned int i);
  const Namespace *getNamespace(unsigned int i) const;

  // Links and names of finished records.
  Index indexOf(const Node *node) const { return static_cast<Index>(node - nodes_); }
  const Node *nextSibling(const Node *node) const { return linked(nodes_, node->nextSibling); }
  // The first of the run an element owns, or null.
  const Attribute *firstAttribute(const Node *elem) const { return linked(attributes_, elem->data.elem.firstAttribute); }
  // The bindings' runs lie in the order of their owners: a binary search
  // finds an element's.
  const Namespace *firstNamespace(const Node *elem) const { return numNamespaces_ == 0 ? 0 : findNamespaces(elem); }
  // True while `attr` (or `ns`) is still in the run `elem` owns: a
  // sentinel ends every run.
  bool owns(const Node *elem, const Attribute *attr) const { return attr->owner == indexOf(elem); }
  bool owns(const Node *elem, const Namespace *ns) const { return ns->owner == indexOf(elem); }
  const Node *owner(const Attribute *attr) const { return linked(nodes_, attr->owner); }
  const Name &name(const Node *elem) const { return names_[elem->data.elem.name]; }
  const Name &name(const Attribute *attr) const { return names_[attr->name]; }
  const Name &name(const Namespace *ns) const { return names_[ns->name]; }
  const Type &type(const Node *elem) const { return types_[elementType(indexOf(elem))]; }
  // The type index of element record `elem` (NO_INDEX while it is open).
  Index elementType(Index elem) const
  {
    return typesPerElement_ ? elementTypes_[elem] : elem == 0 ? firstElementType_ : commonElementType_;
  }
  // A document record's URI and encoding, a processing instruction's
  // target.
  const XMLCh *documentURI(const Node *doc) const { return sideStrings(documents_, indexOf(doc)).first; }
  const XMLCh *documentEncoding(const Node *doc) const { return sideStrings(documents_, indexOf(doc)).second; }
  const XMLCh *piTarget(const Node *pi) const { return sideStrings(piTargets_, indexOf(pi)).first; }
  const Type &type(const Attribute *attr) const { return types_[attr->type]; }
  unsigned int getNumNames() const { return numNames_; }
  // A number no other document of the process has, before or after: what
  // a cache of answers about the name table is keyed by, where an address
  // may come back for another document.
  uint64_t getSerial() const { return serial_; }
  const Name &getName(Index i) const { return names_[i]; }
  const Type &getType(Index i) const { return types_[i]; }
  unsigned int getNumTypes() const { return numTypes_; }

  // The parent record, or null for a node of level 0.
  const Node *getParent(const Node *node) const;

  // The element records of each name, for scans over large documents:
  // those of name n are records[offsets[n]] to records[offsets[n + 1] - 1],
  // in document order; `elements` lists every element record, `tops`
  // the records of level 0, and levels[n] the one level every element of
  // name n lies at (MIXED_LEVELS: several, or none). Built on the first
  // call, by one pass over the records; safe to call from several
  // threads.
  static constexpr unsigned int MIXED_LEVELS = ~0u;
  struct ElementsByName {
    std::vector<Index> offsets;
    std::vector<Index> records;
    std::vector<Index> elements;
    std::vector<Index> tops;
    std::vector<unsigned int> levels;
  };
  const ElementsByName &elementsByName() const
  {
    const ElementsByName *built = elementsByName_.load(std::memory_order_acquire);
    return built != 0 ? *built : buildElementsByName();
  }
  // The children of `parent` of name entry `name`, when every element of
  // that name lies at one level: they are then exactly the records of
  // the name between `parent` and the end of its subtree, and a walk can
  // see which records it reaches next before it reads any of them.
  // Sets `from` and `to` to that range of elementsByName().records and
  // `end` to the end of the name's records, and answers true; false
  // (nothing set) when the name lies at several levels. `hint`, a
  // position in the name's records (null: none), is where the search
  // starts: a walk over the parents in document order passes where the
  // last range ended, and mostly finds the next one there.
  bool childrenNamed(const Node *parent, Index name, const Index *hint, const Index *&from, const Index *&to,
                     const Index *&end) const;
  // The first of the sorted indexes [first, last) not below `key`,
  // searched from `hint` on by steps that double, then by halves; a null
  // hint, or one outside the range or past the answer, searches the whole
  // range by halves. Successive searches for rising keys from the last
  // answer cost the logarithm of how far the answer moved, and read the
  // index near where the last one ended.
  static const Index *seek(const Index *first, const Index *last, const Index *hint, Index key);
  // Sets `owners` to the element records that own an attribute of name
  // entry `name` whose value is `length` code units at `value`, in
  // document order, found through a hash of the values of the name's
  // attributes, made on the first call for the name by one pass over the
  // attributes and kept with the document; safe to call from several
  // threads. False (`owners` untouched) when an attribute of the name is
  // not of xs:untypedAtomic: its typed value need not be its text.
  bool attributeOwners(Index name, const XMLCh *value, size_t length, std::vector<Index> &owners) const;
  // The tree of the document's distinct paths with the number of nodes on
  // each (FastXDMPathSummary.hpp), made on the first call by one pass over
  // the records and kept with the document; null for a document of fewer
  // than SUMMARISED_RECORDS records, where a walk costs less than the
  // pass. A summary that would have more than a fraction of the records'
  // entries is made empty (not usable). Safe to call from several threads.
  // The pass tests `context`'s interrupt (null: none) as a walk does; an
  // interrupted pass keeps nothing, and the next call starts again.
  static constexpr unsigned int SUMMARISED_RECORDS = 4096;
  const FastXDMPathSummary *pathSummary(DynamicContext *context = 0) const
  {
    if(numNodes_ < SUMMARISED_RECORDS) return 0;
    const FastXDMPathSummary *built = pathSummary_.load(std::memory_order_acquire);
    return built != 0 ? built : buildPathSummary(context);
  }
  // A record of a finished document by its index.
  const Node *nodeAt(Index i) const { return nodes_ + i; }
  // The index of the first record after the subtree of `node` (the
  // terminator's after the last one). Uses elementsByName for a node of
  // level 0.
  Index subtreeEnd(const Node *node) const;
  // The most records after a node without a next sibling that subtreeEnd
  // reads for the end of its subtree before it walks up the parents.
  static constexpr Index SUBTREE_READ = 48;

  // The bytes of record arrays that the documents of the process hold
  // mapped from the system, outside their memory managers.
  static size_t mappedBytes();

  // Replays a stored node and its subtree. With preserveNS, the starting
  // element also gets every binding in scope on it; without preserveType,
  // annotations become xs:untyped and xs:untypedAtomic.
  void toEvents(const Node *node, EventHandler *events, bool preserveNS, bool preserveType) const;
  void toEvents(const Attribute *attr, EventHandler *events, bool preserveType) const;
  void toEvents(const Namespace *ns, EventHandler *events) const;

  // Appends a copy of `node`, an element of the finished document `from`,
  // and its subtree where the next event's node would go: the records,
  // names, types and texts that from.toEvents(node, this, preserveNS,
  // preserveType) would store, written without the events, each name of
  // `from` looked up here once per copy. Borrows `from` for the call only:
  // texts and names are copied.
  void copyElement(const FastXDMDocument &from, const Node *node, bool preserveNS, bool preserveType);

private:
  FastXDMDocument(const FastXDMDocument &);
  FastXDMDocument &operator=(const FastXDMDocument &);
  // Places the small block at `block` (create's), or allocates it from
  // the memory manager when `block` is null.
  FastXDMDocument(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                  XPath2MemoryManager *memMgr, char *block);
  // A block of `bytes` for a document and what shares its block, and its
  // release.
  static void *allocateBlock(size_t bytes);
  static void releaseBlock(void *p) noexcept;
  // The bytes of the small block of a document of these capacities.
  static size_t smallBlockBytes(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces);

  // The open document and elements while the document is built, innermost
  // last: the first levels in place and deeper ones in a vector, so that
  // a constructed element makes no block for them. Popping or peeking with
  // nothing open raises Xerces-C's EmptyStackException.
  class OpenStack
  {
  public:
    bool empty() const { return size_ == 0; }
    unsigned int size() const { return size_; }
    // The i-th open record from the outermost.
    Index at(unsigned int i) const { return i < SHALLOW ? shallow_[i] : deep_[i - SHALLOW]; }
    void clear()
    {
      size_ = 0;
      deep_.clear();
    }
    void push(Index i)
    {
      if(size_ < SHALLOW)
        shallow_[size_] = i;
      else
        deep_.push_back(i);
      ++size_;
    }
    Index peek() const
    {
      if(size_ == 0) throwEmpty();
      return size_ <= SHALLOW ? shallow_[size_ - 1] : deep_.back();
    }
    Index pop()
    {
      Index top = peek();
      if(--size_ >= SHALLOW) deep_.pop_back();
      return top;
    }

  private:
    [[noreturn]] static void throwEmpty();
    static constexpr unsigned int SHALLOW = 16;
    Index shallow_[SHALLOW];
    std::vector<Index> deep_;
    unsigned int size_ = 0;
  };

  // Doubles an array (four records from capacity 0) without wrapping the
  // 32-bit count.
  template <class T>
  void grow(T *&array, unsigned int &max, unsigned int num);
  // Moves an array into one of exactly `num` records, unless that saves
  // no more than a few hundred bytes.
  template <class T>
  void trim(T *&array, unsigned int &max, unsigned int num);
  // Moves the first `num` records into a new array of `newMax`.
  template <class T>
  void relocate(T *&array, unsigned int &max, unsigned int num, unsigned int newMax);
  // A node or attribute array of more than MAPPED_RECORDS records lies at
  // the start of an address range reserved from the system, of which the
  // first `committed` bytes may be written: the array grows by committing
  // more of the range, in place, and endEvent gives back what lies past
  // its records. Where no range can be reserved (or the system has no
  // such calls), and past the range's end, the array grows by copies into
  // arrays of twice the size.
  struct Mapping {
    char *base = 0;
    size_t reserved = 0;
    size_t committed = 0;
  };
  static constexpr unsigned int MAPPED_RECORDS = 1u << 15;
  // Room for at least `wanted` records in a node or attribute array of
  // `num` records.
  template <class T>
  void growRecords(T *&array, unsigned int &max, unsigned int num, unsigned int wanted, Mapping &mapping);
  // Moves the array into a reserved range; false when none can be had.
  template <class T>
  bool mapRecords(T *&array, unsigned int num, Mapping &mapping);
  // Commits room for `wanted` records of a mapped array.
  template <class T>
  void commitRecords(unsigned int &max, unsigned int wanted, Mapping &mapping);
  // Gives back what lies past the first `num` records of a mapped array.
  template <class T>
  void trimMapped(unsigned int &max, unsigned int num, Mapping &mapping);
  static void unmap(Mapping &mapping);
  void resizeNodes();
  Node &record(Index i) { return nodes_[i]; }
  Attribute &attributeRecord(Index i) { return attributes_[i]; }
  void resizeAttributes();
  void resizeNamespaces();

  template <class T>
  static const T *linked(const T *array, Index i) { return i == NO_INDEX ? 0 : array + i; }

  void flushText();
  // The buffer that gathers a text of several parts, made on first use:
  // most texts come whole.
  xercesc::XMLBuffer &gatherBuffer();
  unsigned int gatheredLength() const { return textBuffer_ ? static_cast<unsigned int>(textBuffer_->getLen()) : 0; }
  // Moves a pending text that is already stored into textBuffer_, so that
  // the next part can join it, and gives its store copy back.
  void gatherStoredText();
  Node *appendNode(unsigned int kind);
  void endNesting();
  unsigned int depth() const { return elementStack_.size(); }
  // The index of a name or type, added to its table on first use. The
  // strings are compared by address: names are interned.
  Index nameIndex(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName);
  Index typeIndex(const XMLCh *uri, const XMLCh *name);
  // The same, inline while the table is searched in place and has room:
  // the few names and types of a constructed element. Tables this small
  // are searched in place: most constructed elements name a few names and
  // types, and need no hash table of their own.
  static constexpr unsigned int LINEAR_LOOKUP = 16;
  Index smallNameIndex(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName)
  {
    if(numNames_ >= maxNames_ || numNames_ >= LINEAR_LOOKUP) return nameIndex(prefix, uri, localName);
    for(Index i = 0; i < numNames_; ++i) {
      const Name &n = names_[i];
      if(n.localName == localName && n.uri == uri && n.prefix == prefix) return i;
    }
    return appendName(prefix, uri, localName);
  }
  // Adds a name to a table with room for it.
  Index appendName(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName)
  {
    if(uri != 0) namespaced_ = true;
    Name &n = names_[numNames_];
    n.prefix = prefix;
    n.uri = uri;
    n.localName = localName;
    return numNames_++;
  }
  Index smallTypeIndex(const XMLCh *uri, const XMLCh *name)
  {
    if(numTypes_ >= maxTypes_ || numTypes_ >= LINEAR_LOOKUP) return typeIndex(uri, name);
    for(Index i = 0; i < numTypes_; ++i)
      if(types_[i].uri == uri && types_[i].name == name) return i;
    types_[numTypes_].uri = uri;
    types_[numTypes_].name = name;
    return numTypes_++;
  }
  // The same for a sender's strings, interned first unless they are
  // those of a recent event.
  Index senderName(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName);
  Index senderAttributeType(const XMLCh *uri, const XMLCh *name);
  // A copy of `length` characters (a null text is empty) in the text
  // store.
  const XMLCh *storeText(const XMLCh *text, size_t length);
  const XMLCh *storeText(const XMLCh *text);

  void replayStart(const Node *node, bool isStart, EventHandler *events, bool preserveNS, bool preserveType,
                   bool &opens) const;
  void replayEnd(const Node *node, EventHandler *events, bool preserveType) const;
  void replayInScopeNamespaces(const Node *elem, EventHandler *events) const;

  // The names of a copy's source already found in this document.
  struct CopiedNames;
  // The start of an element named by entry `name`, as startElementEvent
  // makes it once the name is found.
  void startElement(Index name);
  // copyElement's start of one element of `from` (`isStart`: the copy's
  // root) and its attributes and bindings.
  void copyStart(const FastXDMDocument &from, const Node *elem, bool isStart, bool preserveNS, bool preserveType,
                 CopiedNames &names);
  // copyElement's end of one element of `from`.
  void copyEnd(const FastXDMDocument &from, const Node *elem, bool preserveType, CopiedNames &copied);
  // The type index endElementEvent gives an element of this type.
  Index elementTypeIndex(const XMLCh *typeURI, const XMLCh *typeName);
  // The strings of the few records that have them, by record index in
  // ascending order (records are appended in that order).
  struct SideStrings {
    Index node;
    const XMLCh *first;
    const XMLCh *second;
  };
  // firstNamespace's search.
  const Namespace *findNamespaces(const Node *elem) const;
  static const SideStrings &sideStrings(const std::vector<SideStrings> &table, Index node);
  std::vector<SideStrings> documents_;
  std::vector<SideStrings> piTargets_;
  // Element types: while every ended element but record 0 has the same
  // one, it is commonElementType_ (NO_INDEX before the first), record 0's
  // is firstElementType_ (a constructed element is often xs:anyType over
  // copied xs:untyped content), and open elements have none yet; from the
  // first element of another type (or one left without its end) on,
  // elementTypes_ holds one per record (from the memory manager, or the
  // small block).
  void setElementType(Index elem, Index type)
  {
    if(typesPerElement_)
      setEachElementType(elem, type);
    else if(elem == 0)
      firstElementType_ = type;
    else if(commonElementType_ == type || commonElementType_ == NO_INDEX)
      commonElementType_ = type;
    else
      setEachElementType(elem, type);
  }
  void setEachElementType(Index elem, Index type);
  // Moves the types into elementTypes_, the open elements without one.
  void typeEachElement();
  // Gives the records up to `num` an entry in elementTypes_ (NO_INDEX for
  // those without one yet).
  void typeRecordsUpTo(unsigned int num);
  Index commonElementType_ = NO_INDEX;
  Index firstElementType_ = NO_INDEX;
  bool typesPerElement_ = false;
  Index *elementTypes_ = 0;
  unsigned int maxElementTypes_ = 0;
  unsigned int typedRecords_ = 0;
  // A small block's room for the types of its first records.
  Index *smallTypes_ = 0;
  // Gives the pages of freed build memory back to the system (where the
  // C library can).
  static void releaseFreedPages();
  // Room for `num` node records in all, when the array is still one block.
  void reserveNodes(unsigned int num);

  OpenStack elementStack_;
  Index prevSibling_;
  std::optional<xercesc::XMLBuffer> textBuffer_;
  // The capacity textBuffer_ starts with.
  unsigned int textBufferChars_;
  bool textPending_;
  // The pending text when it came in one event: already in the text store
  // (null when it is gathered in textBuffer_).
  const XMLCh *storedText_;
  size_t storedLength_;

  Node *nodes_;
  unsigned int numNodes_;
  unsigned int maxNodes_;
  Mapping nodeMapping_;
  Attribute *attributes_;
  unsigned int numAttributes_;
  unsigned int maxAttributes_;
  Mapping attributeMapping_;
  // True once a node or attribute array past MAPPED_RECORDS grew by a
  // copy: the heap then holds the freed arrays (see releaseFreedPages).
  bool grewByCopy_ = false;
  Namespace *namespaces_;
  unsigned int numNamespaces_;
  unsigned int maxNamespaces_;
  Name *names_;
  unsigned int numNames_;
  unsigned int maxNames_;
  Type *types_;
  unsigned int numTypes_;
  unsigned int maxTypes_;

  // Fills parents_ from the finished node array.
  void indexParents();
  // Per node, its parent's index (NO_INDEX at level 0); null until
  // endEvent.
  Index *parents_;

  // Made by the first elementsByName.
  mutable std::atomic<ElementsByName *> elementsByName_;
  const ElementsByName &buildElementsByName() const;

  // Made by the first pathSummary.
  mutable std::atomic<FastXDMPathSummary *> pathSummary_;
  const FastXDMPathSummary *buildPathSummary(DynamicContext *context) const;

  // The hashes of attribute values per name entry, made by the first
  // attributeOwners.
  struct ValueHashes;
  mutable std::atomic<ValueHashes *> valueHashes_;

  // The look-ups of the two tables while the document is built.
  struct Lookups;
  Lookups *lookups_;

  // The text store: blocks chained through their first word, filled from
  // the newest.
  void *textBlocks_;
  XMLCh *textFree_;
  size_t textLeft_;
  // The size of the next shared block, and the characters of the shared
  // blocks made so far.
  size_t textBlockChars_;
  size_t textSharedChars_;
  // True once any name has a namespace URI: without one, no element has a
  // binding in scope, and replay need not walk its ancestors.
  bool namespaced_;
  // True once an element may have been left without its end event (the
  // document ended, or a new one started, with elements open): endEvent
  // then gives such elements the empty annotation.
  bool unended_;

  // A small document (a constructed item, mostly) takes its first arrays,
  // its first text block and its parent index from one block, which grow
  // and trim leave in place and the destructor frees once.
  bool inSmallBlock(const void *p) const
  {
    return small_ != 0 && static_cast<const char *>(p) >= small_ && static_cast<const char *>(p) < smallEnd_;
  }
  // Frees an array or text block unless it lies in the small block.
  // Inline: a small document's destructor finds every array in place.
  void release(void *p)
  {
    if(p != 0 && !inSmallBlock(p)) deallocate(p);
  }
  void deallocate(void *p);
  char *small_;
  char *smallEnd_;
  // False when the small block shares the document's own heap block.
  bool smallOwned_;
  Index *smallParents_;
  unsigned int smallParentCount_;

  XPath2MemoryManager *memMgr_;
  const uint64_t serial_;
};

#endif
