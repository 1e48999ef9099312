// FastXDMDocument: building the record arrays, the name and type tables and
// the text store from events, and replaying stored nodes as events.
#include "fastxdm/FastXDMDocument.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <xercesc/util/EmptyStackException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "fastxdm/FastXDMPathSummary.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "memory/SmallObjectPool.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

XERCES_CPP_NAMESPACE_USE

// Per name entry asked for, the hashes of its attributes' values, or none
// when one of them is typed. Each entry keeps its attribute's owner and
// value, so that a look-up reads no attribute record; the entries are
// ordered by hash and then by owner (document order), and a directory by
// the hash's top bits gives where each bucket of them starts, so that a
// look-up in a large document waits on a load or two, not on each step
// of a search over all of them.
struct FastXDMDocument::ValueHashes {
  struct Entry {
    size_t hash;
    const XMLCh *value;
    Index owner;
    unsigned int length;
    bool operator<(const Entry &o) const { return hash != o.hash ? hash < o.hash : owner < o.owner; }
  };
  struct OfName {
    bool untyped = true;
    // The entries of hash h lie from starts[h >> shift] on, before
    // starts[(h >> shift) + 1].
    unsigned int shift = 63;
    std::vector<Index> starts;
    std::vector<Entry> entries;
  };
  // Sorts one name's entries and makes their directory.
  static void bucket(OfName &ofName);
  std::mutex lock;
  std::unordered_map<Index, OfName> names;
};

namespace {

const XMLCh untypedAtomic[] = u"untypedAtomic";
const XMLCh untyped[] = u"untyped";

// All ones: the largest capacity, kept one below the "none" index.
const unsigned int MAX_RECORDS = ~0u - 1;

// Documents still this small look names up without the recent entries.
const unsigned int SMALL_DOCUMENT = 1024;

// Characters of one text-store block, its chaining word excluded. The
// first block is small, and each next one twice the last up to the full
// size, so that a small document does not hold a full block.
const size_t TEXT_BLOCK_CHARS = 32 * 1024;
const size_t FIRST_TEXT_BLOCK_CHARS = 128;
// Once a document has stored LARGE_TEXT_AFTER_CHARS in full blocks, its
// next blocks are large ones, backed by large pages where the system
// gives them (adviseLargePages): queries read the texts of a large
// document far apart, as they read its records. The unused rest of the
// last block is at most half of what was stored before it, and stays
// mostly untouched.
const size_t LARGE_TEXT_BLOCK_CHARS = 4 * 1024 * 1024;
const size_t LARGE_TEXT_AFTER_CHARS = 2 * LARGE_TEXT_BLOCK_CHARS;

// Whether two strings read the same; null reads as empty. Inline: the
// builder checks the names of nearly every event with it.
inline bool sameText(const XMLCh *a, const XMLCh *b)
{
  if(a == b) return true;
  if(a == 0) return *b == 0;
  if(b == 0) return *a == 0;
  while(*a == *b) {
    if(*a == 0) return true;
    ++a;
    ++b;
  }
  return false;
}

// The length of a terminated text. With SSE2 the text is read eight units
// at a time in aligned 16-byte blocks: the units of the first block before
// the text and of the last one after its end are read but ignored. An
// aligned block never crosses a page, so those reads stay in memory the
// text's own page maps; they may lie outside the text's allocation, which
// is why AddressSanitizer does not check them.
#ifdef __SSE2__
__attribute__((no_sanitize_address)) unsigned int textLength(const XMLCh *text)
{
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  // Units that straddle the blocks' lanes are counted one by one.
  if((address & 1) != 0) return XPath2Utils::uintStrlen(text);
  const char *block = reinterpret_cast<const char *>(address & ~uintptr_t(15));
  const __m128i zero = _mm_setzero_si128();
  // Two mask bits a unit; those of the units before the text are cleared.
  unsigned int ends = static_cast<unsigned int>(_mm_movemask_epi8(
                        _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(block)), zero))) &
                      (0xffffu << (address & 15));
  while(ends == 0) {
    block += 16;
    ends = static_cast<unsigned int>(
      _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(block)), zero)));
  }
  return static_cast<unsigned int>((block + __builtin_ctz(ends) - reinterpret_cast<const char *>(text)) /
                                   sizeof(XMLCh));
}
#else
unsigned int textLength(const XMLCh *text) { return XPath2Utils::uintStrlen(text); }
#endif

// Documents started with at most this many node records (constructed
// items) take their first arrays from one block, with four names, four
// types, a first text block of this many characters and the parents of
// the first records: together a kilobyte for a constructed element, and
// with the document itself (create) one block of the small-object pool's
// larger classes.
const unsigned int SMALL_BLOCK_NODES = 16;
const unsigned int SMALL_BLOCK_TABLE = 4;
const size_t SMALL_BLOCK_TEXT_CHARS = 64;
// Those started with all SMALL_BLOCK_NODES records (an element
// constructor's, create(16, 8, 2)) take seven names, which fill their
// block up to its class's size: an element with an attribute and a copied
// subtree of a few names then needs no larger table.
const unsigned int SMALL_BLOCK_NAMES = 7;

inline unsigned int smallBlockNames(unsigned int numNodes)
{
  return numNodes == SMALL_BLOCK_NODES ? SMALL_BLOCK_NAMES : SMALL_BLOCK_TABLE;
}

// `bytes` rounded up so that what follows it is aligned for any record.
size_t aligned(size_t bytes)
{
  const size_t a = alignof(std::max_align_t);
  return (bytes + a - 1) / a * a;
}

template <class T>
T *allocateRecords(XPath2MemoryManager *mm, unsigned int n)
{
  return n == 0 ? 0 : static_cast<T *>(mm->allocate(sizeof(T) * static_cast<size_t>(n)));
}

// Asks that the whole large pages inside a large array, not yet written,
// be backed by large pages where the system gives them on request: a walk
// of a large document reads records far apart, and with small pages
// nearly every such read would also miss the address translation cache.
// Only a hint; nothing changes where it is not taken.
void adviseLargePages(void *array, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t LARGE_PAGE = uintptr_t(2) << 20;
  if(bytes < 4 * LARGE_PAGE) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(array) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(array) + bytes) & ~(LARGE_PAGE - 1);
  if(last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)array;
  (void)bytes;
#endif
}

} // namespace

// Names and types by the addresses of their strings.
struct FastXDMDocument::Lookups {
  struct Hash {
    size_t operator()(const std::tuple<const XMLCh *, const XMLCh *, const XMLCh *> &k) const
    {
      std::hash<const void *> h;
      return h(std::get<0>(k)) * 31u * 31u + h(std::get<1>(k)) * 31u + h(std::get<2>(k));
    }
  };
  std::unordered_map<std::tuple<const XMLCh *, const XMLCh *, const XMLCh *>, Index, Hash> names;
  std::map<std::pair<const XMLCh *, const XMLCh *>, Index> types;

  // The entries last found for the sender's own strings, by their
  // addresses: a parser passes the same few buffers for every element of
  // one name. A sender may reuse a buffer for another name, so that a hit
  // counts only when the entry's strings still read the same.
  struct Recent {
    const XMLCh *first, *second, *third;
    Index index;
  };
  static const size_t RECENT = 128;
  Recent recentNames[RECENT] = {};
  Recent recentAttributeTypes[RECENT] = {};
  // The element type is looked up by address alone.
  Recent recentElementType = {0, 0, 0, NO_INDEX};
  // The type index of xs:untypedAtomic, once an attribute had it.
  Index untypedAtomic = NO_INDEX;

  static size_t slot(const XMLCh *a, const XMLCh *b, const XMLCh *c)
  {
    uintptr_t h = reinterpret_cast<uintptr_t>(a) * 31u + reinterpret_cast<uintptr_t>(b) * 17u +
                  reinterpret_cast<uintptr_t>(c);
    return static_cast<size_t>((h >> 4) ^ (h >> 11)) & (RECENT - 1);
  }
  Lookups()
  {
    for(Recent &r : recentNames) r.index = NO_INDEX;
    for(Recent &r : recentAttributeTypes) r.index = NO_INDEX;
  }

  // The names a sender's strings were found under, by their text: a
  // parser reuses its attribute name buffers for the next element's
  // names, so that the recent entries miss whenever one slot changes
  // name. Open addressing over indexes into the name table.
  std::vector<Index> byText;
  size_t byTextCount = 0;

  static size_t textHash(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName)
  {
    size_t h = 14695981039346656037ull;
    for(const XMLCh *part : {localName, uri, prefix}) {
      if(part != 0) {
        for(const XMLCh *c = part; *c != 0; ++c) h = (h ^ *c) * 1099511628211ull;
      }
      h = (h ^ 0xffff) * 1099511628211ull;
    }
    return h ^ (h >> 29);
  }
  // The slot of the name that reads as the three strings, or the empty
  // slot where it would go.
  Index *findByText(const Name *names, const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName)
  {
    size_t mask = byText.size() - 1;
    for(size_t i = textHash(prefix, uri, localName) & mask;; i = (i + 1) & mask) {
      Index &slot = byText[i];
      if(slot == NO_INDEX) return &slot;
      const Name &n = names[slot];
      if(sameText(n.localName, localName) && sameText(n.uri, uri) && sameText(n.prefix, prefix)) return &slot;
    }
  }
  void addByText(const Name *names, Index index)
  {
    if((byTextCount + 1) * 2 > byText.size()) {
      std::vector<Index> old(byText.size() < 64 ? 128 : byText.size() * 2, NO_INDEX);
      old.swap(byText);
      for(Index i : old) {
        if(i != NO_INDEX) *findByText(names, names[i].prefix, names[i].uri, names[i].localName) = i;
      }
    }
    Index *slot = findByText(names, names[index].prefix, names[index].uri, names[index].localName);
    if(*slot == NO_INDEX) {
      *slot = index;
      ++byTextCount;
    }
  }
};

FastXDMDocument::Index FastXDMDocument::senderName(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName)
{
  if(lookups_ == 0) {
    // Most constructed names have neither prefix nor URI: no call to
    // intern a null.
    if(numNodes_ < SMALL_DOCUMENT)
      return smallNameIndex(prefix == 0 ? 0 : memMgr_->getPooledString(prefix),
                            uri == 0 ? 0 : memMgr_->getPooledString(uri), memMgr_->getPooledString(localName));
    lookups_ = new Lookups;
  }
  Lookups::Recent &r = lookups_->recentNames[Lookups::slot(prefix, uri, localName)];
  if(r.index != NO_INDEX && r.first == prefix && r.second == uri && r.third == localName) {
    const Name &n = names_[r.index];
    if(sameText(n.localName, localName) && sameText(n.prefix, prefix) && sameText(n.uri, uri)) return r.index;
  }
  Index index = lookups_->byText.empty() ? NO_INDEX : *lookups_->findByText(names_, prefix, uri, localName);
  if(index == NO_INDEX) {
    index = nameIndex(memMgr_->getPooledString(prefix), memMgr_->getPooledString(uri),
                      memMgr_->getPooledString(localName));
    lookups_->addByText(names_, index);
  }
  r = Lookups::Recent{prefix, uri, localName, index};
  return index;
}

FastXDMDocument::Index FastXDMDocument::senderAttributeType(const XMLCh *uri, const XMLCh *name)
{
  // The type of an attribute no schema types is the engine's constant,
  // whose text never changes and which lives as long as the program: it
  // is found by its address alone and stored without interning.
  bool untypedAtomic = uri == SchemaSymbols::fgURI_SCHEMAFORSCHEMA && name == ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
  if(lookups_ == 0) {
    if(untypedAtomic && numTypes_ < LINEAR_LOOKUP) return smallTypeIndex(uri, name);
    if(numNodes_ < SMALL_DOCUMENT) return smallTypeIndex(memMgr_->getPooledString(uri), memMgr_->getPooledString(name));
    lookups_ = new Lookups;
  }
  if(untypedAtomic) {
    if(lookups_->untypedAtomic == NO_INDEX) lookups_->untypedAtomic = typeIndex(uri, name);
    return lookups_->untypedAtomic;
  }
  Lookups::Recent &r = lookups_->recentAttributeTypes[Lookups::slot(uri, name, 0)];
  if(r.index != NO_INDEX && r.first == uri && r.second == name) {
    const Type &t = types_[r.index];
    if(sameText(t.name, name) && sameText(t.uri, uri)) return r.index;
  }
  Index index = typeIndex(memMgr_->getPooledString(uri), memMgr_->getPooledString(name));
  r = Lookups::Recent{uri, name, 0, index};
  return index;
}

namespace {

// The serial of the next document; 0 is none's.
std::atomic<uint64_t> nextSerial(1);

} // namespace

FastXDMDocument::FastXDMDocument(XPath2MemoryManager *memMgr)
  : FastXDMDocument(1000, 500, 5, memMgr)
{
}

FastXDMDocument::FastXDMDocument(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                                 XPath2MemoryManager *memMgr)
  : FastXDMDocument(numNodes, numAttributes, numNamespaces, memMgr, 0)
{
}

inline size_t FastXDMDocument::smallBlockBytes(unsigned int numNodes, unsigned int numAttributes,
                                              unsigned int numNamespaces)
{
  return aligned(sizeof(Node) * numNodes) + aligned(sizeof(Attribute) * numAttributes) +
         aligned(sizeof(Namespace) * numNamespaces) + aligned(sizeof(Name) * smallBlockNames(numNodes)) +
         aligned(sizeof(Type) * SMALL_BLOCK_TABLE) + aligned(sizeof(void *) + SMALL_BLOCK_TEXT_CHARS * sizeof(XMLCh)) +
         2 * sizeof(Index) * numNodes;
}

FastXDMDocument *FastXDMDocument::create(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                                         XPath2MemoryManager *memMgr)
{
  if(numNodes > SMALL_BLOCK_NODES) return new FastXDMDocument(numNodes, numAttributes, numNamespaces, memMgr);
  const size_t self = aligned(sizeof(FastXDMDocument));
  char *mem = static_cast<char *>(allocateBlock(self + smallBlockBytes(numNodes, numAttributes, numNamespaces)));
  try {
    return ::new(mem) FastXDMDocument(numNodes, numAttributes, numNamespaces, memMgr, mem + self);
  }
  catch(...) {
    releaseBlock(mem);
    throw;
  }
}

namespace {

// The size word before a document's block, padded to keep the block
// aligned for any record.
const size_t BLOCK_HEADER = alignof(std::max_align_t);

} // namespace

void *FastXDMDocument::allocateBlock(size_t bytes)
{
  char *block = static_cast<char *>(SmallObjectPool::allocate(bytes + BLOCK_HEADER));
  *reinterpret_cast<size_t *>(block) = bytes + BLOCK_HEADER;
  return block + BLOCK_HEADER;
}

void FastXDMDocument::releaseBlock(void *p) noexcept
{
  if(p == 0) return;
  char *block = static_cast<char *>(p) - BLOCK_HEADER;
  SmallObjectPool::release(block, *reinterpret_cast<size_t *>(block));
}

void FastXDMDocument::OpenStack::throwEmpty()
{
  ThrowXML(EmptyStackException, XMLExcepts::Stack_EmptyStack);
}

FastXDMDocument::FastXDMDocument(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                                 XPath2MemoryManager *memMgr, char *block)
  : prevSibling_(NO_INDEX),
    textBufferChars_(numNodes < 1000 ? 63 : 1023),
    textPending_(false),
    storedText_(0),
    storedLength_(0),
    nodes_(0), numNodes_(0), maxNodes_(0),
    attributes_(0), numAttributes_(0), maxAttributes_(0),
    namespaces_(0), numNamespaces_(0), maxNamespaces_(0),
    names_(0), numNames_(0), maxNames_(0),
    types_(0), numTypes_(0), maxTypes_(0),
    parents_(0),
    elementsByName_(0), pathSummary_(0), valueHashes_(0),
    lookups_(0),
    textBlocks_(0), textFree_(0), textLeft_(0), textBlockChars_(FIRST_TEXT_BLOCK_CHARS), textSharedChars_(0),
    namespaced_(false),
    unended_(false),
    small_(0), smallEnd_(0), smallOwned_(false), smallParents_(0), smallParentCount_(0),
    memMgr_(memMgr), serial_(nextSerial.fetch_add(1, std::memory_order_relaxed))
{
  if(numNodes <= SMALL_BLOCK_NODES) {
    // Records first, then the text block (its chaining word is a pointer)
    // and the parents' indexes last.
    const size_t nodeBytes = aligned(sizeof(Node) * numNodes);
    const size_t attributeBytes = aligned(sizeof(Attribute) * numAttributes);
    const size_t namespaceBytes = aligned(sizeof(Namespace) * numNamespaces);
    const size_t nameBytes = aligned(sizeof(Name) * smallBlockNames(numNodes));
    const size_t typeBytes = aligned(sizeof(Type) * SMALL_BLOCK_TABLE);
    const size_t textBytes = aligned(sizeof(void *) + SMALL_BLOCK_TEXT_CHARS * sizeof(XMLCh));
    const size_t bytes = smallBlockBytes(numNodes, numAttributes, numNamespaces);
    smallOwned_ = block == 0;
    char *p = block != 0 ? block : static_cast<char *>(memMgr->allocate(bytes));
    small_ = p;
    smallEnd_ = p + bytes;
    nodes_ = numNodes == 0 ? 0 : reinterpret_cast<Node *>(p);
    maxNodes_ = numNodes;
    p += nodeBytes;
    attributes_ = numAttributes == 0 ? 0 : reinterpret_cast<Attribute *>(p);
    maxAttributes_ = numAttributes;
    p += attributeBytes;
    namespaces_ = numNamespaces == 0 ? 0 : reinterpret_cast<Namespace *>(p);
    maxNamespaces_ = numNamespaces;
    p += namespaceBytes;
    names_ = reinterpret_cast<Name *>(p);
    maxNames_ = smallBlockNames(numNodes);
    p += nameBytes;
    types_ = reinterpret_cast<Type *>(p);
    maxTypes_ = SMALL_BLOCK_TABLE;
    p += typeBytes;
    *reinterpret_cast<void **>(p) = 0;
    textBlocks_ = p;
    textFree_ = reinterpret_cast<XMLCh *>(p + sizeof(void *));
    textLeft_ = SMALL_BLOCK_TEXT_CHARS;
    p += textBytes;
    smallParents_ = numNodes == 0 ? 0 : reinterpret_cast<Index *>(p);
    smallParentCount_ = numNodes;
    // Then room for as many element types, for a constructed element of
    // another type than its content.
    smallTypes_ = numNodes == 0 ? 0 : smallParents_ + numNodes;
    return;
  }
  try {
    nodes_ = allocateRecords<Node>(memMgr, numNodes);
    maxNodes_ = numNodes;
    attributes_ = allocateRecords<Attribute>(memMgr, numAttributes);
    maxAttributes_ = numAttributes;
    namespaces_ = allocateRecords<Namespace>(memMgr, numNamespaces);
    maxNamespaces_ = numNamespaces;
  }
  catch(...) {
    if(nodes_ != 0) memMgr_->deallocate(nodes_);
    if(attributes_ != 0) memMgr_->deallocate(attributes_);
    throw;
  }
}

FastXDMDocument::~FastXDMDocument()
{
  if(nodeMapping_.base != 0)
    unmap(nodeMapping_);
  else
    release(nodes_);
  if(attributeMapping_.base != 0)
    unmap(attributeMapping_);
  else
    release(attributes_);
  release(namespaces_);
  release(names_);
  release(types_);
  release(parents_);
  release(elementTypes_);
  while(textBlocks_ != 0) {
    void *block = textBlocks_;
    textBlocks_ = *static_cast<void **>(block);
    release(block);
  }
  if(small_ != 0 && smallOwned_) memMgr_->deallocate(small_);
  delete lookups_;
  delete elementsByName_.load();
  delete pathSummary_.load();
  delete valueHashes_.load();
}

void FastXDMDocument::deallocate(void *p) { memMgr_->deallocate(p); }

FastXDMDocument::Index FastXDMDocument::nameIndex(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localName)
{
  if(numNames_ < LINEAR_LOOKUP) {
    for(Index i = 0; i < numNames_; ++i) {
      const Name &n = names_[i];
      if(n.localName == localName && n.uri == uri && n.prefix == prefix) return i;
    }
  }
  else {
    if(lookups_ == 0) lookups_ = new Lookups;
    if(lookups_->names.empty()) {
      for(Index i = 0; i < numNames_; ++i)
        lookups_->names.emplace(std::make_tuple(names_[i].prefix, names_[i].uri, names_[i].localName), i);
    }
    // Looked up before it is added: an emplace makes a node even for a
    // key it finds.
    auto key = std::make_tuple(prefix, uri, localName);
    auto known = lookups_->names.find(key);
    if(known != lookups_->names.end()) return known->second;
    lookups_->names.emplace(key, numNames_);
  }
  if(numNames_ == maxNames_) grow(names_, maxNames_, numNames_);
  return appendName(prefix, uri, localName);
}

FastXDMDocument::Index FastXDMDocument::typeIndex(const XMLCh *uri, const XMLCh *name)
{
  if(numTypes_ < LINEAR_LOOKUP) {
    for(Index i = 0; i < numTypes_; ++i)
      if(types_[i].uri == uri && types_[i].name == name) return i;
  }
  else {
    if(lookups_ == 0) lookups_ = new Lookups;
    if(lookups_->types.empty()) {
      for(Index i = 0; i < numTypes_; ++i) lookups_->types.emplace(std::make_pair(types_[i].uri, types_[i].name), i);
    }
    auto known = lookups_->types.find(std::make_pair(uri, name));
    if(known != lookups_->types.end()) return known->second;
    lookups_->types.emplace(std::make_pair(uri, name), numTypes_);
  }
  if(numTypes_ == maxTypes_) grow(types_, maxTypes_, numTypes_);
  types_[numTypes_].uri = uri;
  types_[numTypes_].name = name;
  return numTypes_++;
}

const XMLCh *FastXDMDocument::storeText(const XMLCh *text, size_t length)
{
  if(text == 0) length = 0;
  size_t wanted = length + 1;
  if(wanted > textLeft_) {
    // A text longer than a quarter block gets a block of its own, so that
    // the current block's rest is not wasted.
    const bool own = wanted > TEXT_BLOCK_CHARS / 4;
    size_t chars = wanted;
    if(!own) {
      if(textBlockChars_ > chars) chars = textBlockChars_;
      textSharedChars_ += chars;
      if(textBlockChars_ < TEXT_BLOCK_CHARS)
        textBlockChars_ *= 2;
      else if(textSharedChars_ >= LARGE_TEXT_AFTER_CHARS)
        textBlockChars_ = LARGE_TEXT_BLOCK_CHARS;
    }
    size_t bytes = sizeof(void *) + chars * sizeof(XMLCh);
    void *block = memMgr_->allocate(bytes);
    if(chars >= LARGE_TEXT_BLOCK_CHARS) adviseLargePages(block, bytes);
    XMLCh *chars0 = reinterpret_cast<XMLCh *>(static_cast<char *>(block) + sizeof(void *));
    if(own && textBlocks_ != 0) {
      // Chained behind the newest block, which stays the one to fill.
      *static_cast<void **>(block) = *static_cast<void **>(textBlocks_);
      *static_cast<void **>(textBlocks_) = block;
      if(length != 0) memcpy(chars0, text, length * sizeof(XMLCh));
      chars0[length] = 0;
      return chars0;
    }
    *static_cast<void **>(block) = textBlocks_;
    textBlocks_ = block;
    textFree_ = chars0;
    textLeft_ = chars;
  }
  XMLCh *copy = textFree_;
  if(length != 0) memcpy(copy, text, length * sizeof(XMLCh));
  copy[length] = 0;
  textFree_ += wanted;
  textLeft_ -= wanted;
  return copy;
}

const XMLCh *FastXDMDocument::storeText(const XMLCh *text)
{
  return storeText(text, text == 0 ? 0 : textLength(text));
}

template <class T>
void FastXDMDocument::grow(T *&array, unsigned int &max, unsigned int num)
{
  if(max >= MAX_RECORDS) throw OutOfMemoryException();
  // 64-bit arithmetic, so that doubling a large capacity cannot wrap.
  unsigned long long wanted = max == 0 ? 4ull : 2ull * max;
  if(wanted > MAX_RECORDS) wanted = MAX_RECORDS;
  relocate(array, max, num, static_cast<unsigned int>(wanted));
}

template <class T>
void FastXDMDocument::trim(T *&array, unsigned int &max, unsigned int num)
{
  // A few hundred bytes spare are not worth a copy; an array in the small
  // block gives nothing back.
  if(static_cast<size_t>(max - num) * sizeof(T) <= 512 || inSmallBlock(array)) return;
  relocate(array, max, num, num);
}

template <class T>
void FastXDMDocument::relocate(T *&array, unsigned int &max, unsigned int num, unsigned int newMax)
{
  T *moved = allocateRecords<T>(memMgr_, newMax);
  if(num != 0) memcpy(moved, array, sizeof(T) * static_cast<size_t>(num));
  release(array);
  array = moved;
  max = newMax;
}

namespace {

// The bytes of record arrays mapped by all documents (committed).
std::atomic<size_t> mappedRecordBytes{0};

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Mapped arrays are committed and reserved in large pages, so that the
// system can back them with large pages (see adviseLargePages).
const size_t MAPPED_UNIT = size_t(2) << 20;
// The address range one mapped array reserves: records of a document of
// some gigabytes, while thousands of large documents still find room in
// the process's address space.
const size_t MAPPED_RANGE = size_t(8) << 30;

// Twice `max` records (four from 0), at most MAX_RECORDS.
unsigned int doubled(unsigned int max)
{
  if(max >= MAX_RECORDS) throw OutOfMemoryException();
  // 64-bit arithmetic, so that doubling a large capacity cannot wrap.
  const unsigned long long wanted = max == 0 ? 4ull : 2ull * max;
  return static_cast<unsigned int>(std::min<unsigned long long>(wanted, MAX_RECORDS));
}

} // namespace

size_t FastXDMDocument::mappedBytes() { return mappedRecordBytes.load(std::memory_order_relaxed); }

template <class T>
void FastXDMDocument::growRecords(T *&array, unsigned int &max, unsigned int num, unsigned int wanted,
                                  Mapping &mapping)
{
  if(wanted <= max) return;
  if(mapping.base != 0 && sizeof(T) * static_cast<size_t>(wanted) <= mapping.reserved) {
    commitRecords<T>(max, wanted, mapping);
    return;
  }
  if(mapping.base != 0) {
    // Past the reserved range (billions of records): the array goes on
    // growing by copies.
    T *moved = allocateRecords<T>(memMgr_, wanted);
    memcpy(moved, array, sizeof(T) * static_cast<size_t>(num));
    unmap(mapping);
    array = moved;
    max = wanted;
    grewByCopy_ = true;
    return;
  }
  if(wanted > MAPPED_RECORDS && mapRecords(array, num, mapping)) {
    try {
      commitRecords<T>(max, wanted, mapping);
    }
    catch(...) {
      unmap(mapping);
      throw;
    }
    if(num != 0) memcpy(mapping.base, array, sizeof(T) * static_cast<size_t>(num));
    release(array);
    array = reinterpret_cast<T *>(mapping.base);
    return;
  }
  if(wanted > MAPPED_RECORDS) grewByCopy_ = true;
  relocate(array, max, num, wanted);
}

template <class T>
bool FastXDMDocument::mapRecords(T *&array, unsigned int num, Mapping &mapping)
{
  (void)array;
  (void)num;
#if defined(__linux__)
  // Room for MAPPED_RANGE bytes of records from a large page boundary on:
  // the range is reserved only, without access, so it costs address space
  // and no memory until it is committed.
  const size_t usable = std::min(roundUp(sizeof(T) * static_cast<size_t>(MAX_RECORDS), MAPPED_UNIT), MAPPED_RANGE);
  const size_t reserved = usable + MAPPED_UNIT;
  void *range = mmap(0, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if(range == MAP_FAILED) return false;
  char *start = static_cast<char *>(range);
  char *base = reinterpret_cast<char *>(roundUp(reinterpret_cast<uintptr_t>(start), MAPPED_UNIT));
  if(base != start) munmap(start, static_cast<size_t>(base - start));
  char *end = start + reserved;
  if(end != base + usable) munmap(base + usable, static_cast<size_t>(end - (base + usable)));
#if defined(MADV_HUGEPAGE)
  madvise(base, usable, MADV_HUGEPAGE);
#endif
  mapping.base = base;
  mapping.reserved = usable;
  mapping.committed = 0;
  return true;
#else
  (void)mapping;
  return false;
#endif
}

template <class T>
void FastXDMDocument::commitRecords(unsigned int &max, unsigned int wanted, Mapping &mapping)
{
#if defined(__linux__)
  const size_t bytes = std::min(roundUp(sizeof(T) * static_cast<size_t>(wanted), MAPPED_UNIT), mapping.reserved);
  if(bytes > mapping.committed) {
    if(mprotect(mapping.base + mapping.committed, bytes - mapping.committed, PROT_READ | PROT_WRITE) != 0)
      throw OutOfMemoryException();
    mappedRecordBytes.fetch_add(bytes - mapping.committed, std::memory_order_relaxed);
    mapping.committed = bytes;
  }
  max = static_cast<unsigned int>(std::min<size_t>(mapping.committed / sizeof(T), MAX_RECORDS));
#else
  (void)max;
  (void)wanted;
  (void)mapping;
#endif
}

template <class T>
void FastXDMDocument::trimMapped(unsigned int &max, unsigned int num, Mapping &mapping)
{
#if defined(__linux__)
  // Whole small pages past the records go back; the records keep theirs.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t keep = std::max(roundUp(sizeof(T) * static_cast<size_t>(num), page), page);
  if(keep >= mapping.reserved) return;
  munmap(mapping.base + keep, mapping.reserved - keep);
  mapping.reserved = keep;
  if(mapping.committed > keep) {
    mappedRecordBytes.fetch_sub(mapping.committed - keep, std::memory_order_relaxed);
    mapping.committed = keep;
  }
  max = static_cast<unsigned int>(std::min<size_t>(mapping.committed / sizeof(T), MAX_RECORDS));
#else
  (void)max;
  (void)num;
  (void)mapping;
#endif
}

void FastXDMDocument::unmap(Mapping &mapping)
{
#if defined(__linux__)
  if(mapping.base == 0) return;
  munmap(mapping.base, mapping.reserved);
  mappedRecordBytes.fetch_sub(mapping.committed, std::memory_order_relaxed);
  mapping = Mapping();
#else
  (void)mapping;
#endif
}

void FastXDMDocument::resizeNodes() { growRecords(nodes_, maxNodes_, numNodes_, doubled(maxNodes_), nodeMapping_); }
void FastXDMDocument::resizeAttributes()
{
  growRecords(attributes_, maxAttributes_, numAttributes_, doubled(maxAttributes_), attributeMapping_);
}
void FastXDMDocument::resizeNamespaces() { grow(namespaces_, maxNamespaces_, numNamespaces_); }

FastXDMDocument::Node *FastXDMDocument::appendNode(unsigned int kind)
{
  if(numNodes_ == maxNodes_) resizeNodes();
  Node *node = &record(numNodes_);
  memset(node, 0, sizeof(Node));
  node->kind = kind;
  node->level = depth();
  node->nextSibling = NO_INDEX;
  if(prevSibling_ != NO_INDEX) record(prevSibling_).nextSibling = numNodes_;
  ++numNodes_;
  return node;
}

void FastXDMDocument::flushText()
{
  if(!textPending_) return;
  const XMLCh *value = storedText_;
  storedText_ = 0;
  // An empty text makes no node, unless it is all the document holds.
  if(value == 0 && (numNodes_ == 0 || gatheredLength() != 0))
    value = storeText(textBuffer_ ? textBuffer_->getRawBuffer() : 0, gatheredLength());
  if(value != 0) {
    Node *node = appendNode(KIND_TEXT);
    node->data.leaf.value = value;
    prevSibling_ = numNodes_ - 1;
  }
  if(textBuffer_) textBuffer_->reset();
  textPending_ = false;
}

xercesc::XMLBuffer &FastXDMDocument::gatherBuffer()
{
  if(!textBuffer_) textBuffer_.emplace(textBufferChars_, memMgr_);
  return *textBuffer_;
}

void FastXDMDocument::gatherStoredText()
{
  if(storedText_ == 0) return;
  const XMLCh *text = storedText_;
  size_t length = storedLength_;
  storedText_ = 0;
  gatherBuffer().append(text, length);
  // Gives the store's copy back: the newest text of the current block, or
  // a block of its own chained behind it.
  if(text + length + 1 == textFree_) {
    textFree_ -= length + 1;
    textLeft_ += length + 1;
    return;
  }
  void *own = textBlocks_ == 0 ? 0 : *static_cast<void **>(textBlocks_);
  if(own != 0 && !inSmallBlock(own) &&
     reinterpret_cast<const XMLCh *>(static_cast<char *>(own) + sizeof(void *)) == text) {
    *static_cast<void **>(textBlocks_) = *static_cast<void **>(own);
    memMgr_->deallocate(own);
  }
}

void FastXDMDocument::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  if(!elementStack_.empty()) {
    unended_ = true;
    typeEachElement();
  }
  elementStack_.clear();
  if(textBuffer_) textBuffer_->reset();
  textPending_ = false;
  storedText_ = 0;
  prevSibling_ = NO_INDEX;

  appendNode(KIND_DOCUMENT);
  documents_.push_back(
    SideStrings{numNodes_ - 1, memMgr_->getPooledString(documentURI), memMgr_->getPooledString(encoding)});
  elementStack_.push(numNodes_ - 1);
}

void FastXDMDocument::endNesting()
{
  // Pops even when the names of the end event differ: the stream is
  // balanced by contract. An empty stack throws EmptyStackException.
  prevSibling_ = elementStack_.pop();
}

void FastXDMDocument::endDocumentEvent()
{
  flushText();
  // An unbalanced stream may close an element here, with no type.
  if(!elementStack_.empty() && record(elementStack_.peek()).kind != KIND_DOCUMENT) typeEachElement();
  endNesting();
  if(record(prevSibling_).kind != KIND_DOCUMENT) unended_ = true;
}

void FastXDMDocument::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  flushText();
  startElement(senderName(prefix, uri, localname));
}

inline void FastXDMDocument::startElement(Index name)
{
  Node *node = appendNode(KIND_ELEMENT);
  node->data.elem.firstAttribute = NO_INDEX;
  node->data.elem.name = name;
  if(typesPerElement_) typeRecordsUpTo(numNodes_);
  elementStack_.push(numNodes_ - 1);
  prevSibling_ = NO_INDEX;
}

void FastXDMDocument::endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *typeURI,
                                      const XMLCh *typeName)
{
  flushText();
  endNesting();
  setElementType(prevSibling_, elementTypeIndex(typeURI, typeName));
}

void FastXDMDocument::setEachElementType(Index elem, Index type)
{
  if(!typesPerElement_) typeEachElement();
  typeRecordsUpTo(elem + 1);
  elementTypes_[elem] = type;
}

void FastXDMDocument::typeEachElement()
{
  if(typesPerElement_) return;
  // Room for every record the arrays hold so far, in the small block when
  // it has it: a constructed element of another type than its copied
  // content (xs:anyType over xs:untyped) comes here once, and then needs
  // no allocation.
  const unsigned int room = std::max(maxNodes_, numNodes_ + 1);
  if(smallTypes_ != 0 && room <= smallParentCount_) {
    elementTypes_ = smallTypes_;
    maxElementTypes_ = smallParentCount_;
  }
  else {
    elementTypes_ = allocateRecords<Index>(memMgr_, room);
    maxElementTypes_ = room;
  }
  for(unsigned int i = 0; i < numNodes_; ++i) elementTypes_[i] = commonElementType_;
  if(numNodes_ != 0) elementTypes_[0] = firstElementType_;
  typedRecords_ = numNodes_;
  for(unsigned int i = 0; i < elementStack_.size(); ++i) elementTypes_[elementStack_.at(i)] = NO_INDEX;
  typesPerElement_ = true;
}

void FastXDMDocument::typeRecordsUpTo(unsigned int num)
{
  while(num > maxElementTypes_) grow(elementTypes_, maxElementTypes_, typedRecords_);
  while(typedRecords_ < num) elementTypes_[typedRecords_++] = NO_INDEX;
}

const FastXDMDocument::SideStrings &FastXDMDocument::sideStrings(const std::vector<SideStrings> &table, Index node)
{
  static const SideStrings none = {NO_INDEX, 0, 0};
  auto found = std::lower_bound(table.begin(), table.end(), node,
                                [](const SideStrings &s, Index n) { return s.node < n; });
  return found != table.end() && found->node == node ? *found : none;
}

const FastXDMDocument::Namespace *FastXDMDocument::findNamespaces(const Node *elem) const
{
  const Index owner = indexOf(elem);
  const Namespace *found = std::lower_bound(namespaces_, namespaces_ + numNamespaces_, owner,
                                            [](const Namespace &ns, Index o) { return ns.owner < o; });
  return found != namespaces_ + numNamespaces_ && found->owner == owner ? found : 0;
}

inline FastXDMDocument::Index FastXDMDocument::elementTypeIndex(const XMLCh *typeURI, const XMLCh *typeName)
{
  if(lookups_ == 0) return smallTypeIndex(typeURI, typeName);
  Lookups::Recent &last = lookups_->recentElementType;
  if(last.index == NO_INDEX || last.first != typeURI || last.second != typeName)
    last = Lookups::Recent{typeURI, typeName, 0, typeIndex(typeURI, typeName)};
  return last.index;
}

void FastXDMDocument::piEvent(const XMLCh *target, const XMLCh *value)
{
  flushText();
  Node *node = appendNode(KIND_PI);
  piTargets_.push_back(SideStrings{numNodes_ - 1, memMgr_->getPooledString(target), 0});
  node->data.leaf.value = storeText(value);
  prevSibling_ = numNodes_ - 1;
}

void FastXDMDocument::commentEvent(const XMLCh *value)
{
  flushText();
  Node *node = appendNode(KIND_COMMENT);
  node->data.leaf.value = storeText(value);
  prevSibling_ = numNodes_ - 1;
}

void FastXDMDocument::textEvent(const XMLCh *value)
{
  textEvent(value, value == 0 ? 0 : textLength(value));
}

void FastXDMDocument::textEvent(const XMLCh *value, unsigned int length)
{
  if(value == 0) length = 0;
  if(!textPending_ && length != 0) {
    // Most texts come in one event: stored at once instead of gathered in
    // the buffer and copied again when the node is made.
    storedText_ = storeText(value, length);
    storedLength_ = length;
    textPending_ = true;
    return;
  }
  gatherStoredText();
  if(length != 0) gatherBuffer().append(value, length);
  textPending_ = true;
}

void FastXDMDocument::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                     const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  Index owner = elementStack_.empty() ? NO_INDEX : elementStack_.peek();
  // Only elements own attributes; a document record's content has no
  // attribute link to fill.
  if(owner != NO_INDEX && record(owner).kind != KIND_ELEMENT) owner = NO_INDEX;
  Index name = senderName(prefix, uri, localname);
  Index type = senderAttributeType(typeURI, typeName);
  const XMLCh *stored = storeText(value);
  if(numAttributes_ == maxAttributes_) resizeAttributes();
  Attribute &attr = attributeRecord(numAttributes_);
  attr.owner = owner;
  attr.name = name;
  attr.type = type;
  attr.value = stored;
  if(owner != NO_INDEX && record(owner).data.elem.firstAttribute == NO_INDEX)
    record(owner).data.elem.firstAttribute = numAttributes_;
  ++numAttributes_;
}

void FastXDMDocument::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  assert(!elementStack_.empty());
  Index owner = elementStack_.peek();
  // A binding outside any element binds nothing.
  if(record(owner).kind != KIND_ELEMENT) return;
  Index name = nameIndex(memMgr_->getPooledString(prefix), memMgr_->getPooledString(uri), 0);
  if(numNamespaces_ == maxNamespaces_) resizeNamespaces();
  Namespace &ns = namespaces_[numNamespaces_];
  ns.owner = owner;
  ns.name = name;
  ++numNamespaces_;
}

void FastXDMDocument::endEvent()
{
  flushText();
  if(!elementStack_.empty()) {
    unended_ = true;
    typeEachElement();
  }
  elementStack_.clear();

  if(numNodes_ > 0) {
    prevSibling_ = NO_INDEX;
    appendNode(KIND_END)->level = 0;
  }
  // The sentinels own nothing and name the empty name (index 0 when
  // there are no others).
  if(numAttributes_ > 0) {
    Index none = smallNameIndex(0, 0, 0);
    Index untyped = smallTypeIndex(0, 0);
    if(numAttributes_ == maxAttributes_) resizeAttributes();
    Attribute &sentinel = attributeRecord(numAttributes_);
    memset(&sentinel, 0, sizeof(Attribute));
    sentinel.owner = NO_INDEX;
    sentinel.name = none;
    sentinel.type = untyped;
    ++numAttributes_;
  }
  if(numNamespaces_ > 0) {
    Index none = smallNameIndex(0, 0, 0);
    if(numNamespaces_ == maxNamespaces_) resizeNamespaces();
    namespaces_[numNamespaces_].owner = NO_INDEX;
    namespaces_[numNamespaces_].name = none;
    ++numNamespaces_;
  }
  // An element whose end never came has no type of its own.
  if(typesPerElement_) {
    typeRecordsUpTo(numNodes_);
    if(unended_)
      for(unsigned int i = 0; i < numNodes_; ++i)
        if(nodes_[i].kind == KIND_ELEMENT && elementTypes_[i] == NO_INDEX) elementTypes_[i] = typeIndex(0, 0);
    trim(elementTypes_, maxElementTypes_, numNodes_);
  }

  // A finished document keeps little spare capacity: up to half of each
  // array would otherwise stay unused after the last doubling.
  if(nodeMapping_.base != 0)
    trimMapped<Node>(maxNodes_, numNodes_, nodeMapping_);
  else
    trim(nodes_, maxNodes_, numNodes_);
  if(attributeMapping_.base != 0)
    trimMapped<Attribute>(maxAttributes_, numAttributes_, attributeMapping_);
  else
    trim(attributes_, maxAttributes_, numAttributes_);
  trim(namespaces_, maxNamespaces_, numNamespaces_);
  trim(names_, maxNames_, numNames_);
  trim(types_, maxTypes_, numTypes_);
  delete lookups_;
  lookups_ = 0;
  indexParents();
  if(grewByCopy_) releaseFreedPages();
}

void FastXDMDocument::releaseFreedPages()
{
#if defined(__GLIBC__)
  // Arrays that grew by copies lie among the text blocks made at the same
  // time, so the heap cannot shrink past them: freed, they would stay
  // resident. A trim returns every free page wherever it lies.
  malloc_trim(0);
#endif
}

void FastXDMDocument::flatAttribute(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                    const XMLCh *value)
{
  // The element is record 0, open alone: attributeEvent's owner.
  assert(elementStack_.size() == 1 && elementStack_.peek() == 0 && record(0).kind == KIND_ELEMENT);
  Index name = senderName(prefix, uri, localname);
  Index type = senderAttributeType(SchemaSymbols::fgURI_SCHEMAFORSCHEMA, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
  const XMLCh *stored = storeText(value);
  if(numAttributes_ == maxAttributes_) resizeAttributes();
  Attribute &attr = attributeRecord(numAttributes_);
  attr.owner = 0;
  attr.name = name;
  attr.type = type;
  attr.value = stored;
  Node &owner = record(0);
  if(owner.data.elem.firstAttribute == NO_INDEX) owner.data.elem.firstAttribute = numAttributes_;
  ++numAttributes_;
}

void FastXDMDocument::endFlatElement(const XMLCh *typeURI, const XMLCh *typeName)
{
  assert(record(0).kind == KIND_ELEMENT);
  // The content's pending text becomes its node first, as in
  // endElementEvent.
  flushText();
  // With at most one record of content, and every table where create put
  // it, endEvent's steps come to these: the terminator, the attributes'
  // sentinel and the records' parents, nothing to join or trim.
  const bool inPlace = elementStack_.size() == 1 && numNodes_ <= 2 && numNodes_ < maxNodes_ &&
                       smallParentCount_ > numNodes_ && lookups_ == 0 && numNamespaces_ == 0 && !unended_ &&
                       inSmallBlock(nodes_) &&
                       (numAttributes_ == 0 || (numAttributes_ < maxAttributes_ && inSmallBlock(attributes_))) &&
                       inSmallBlock(names_) && inSmallBlock(types_);
  if(!inPlace) {
    FastXDMDocument::endElementEvent(0, 0, 0, typeURI, typeName);
    FastXDMDocument::endEvent();
    return;
  }
  elementStack_.clear();
  setElementType(0, smallTypeIndex(typeURI, typeName));
  prevSibling_ = NO_INDEX;
  const Index last = numNodes_;
  Node &end = nodes_[last];
  memset(&end, 0, sizeof(Node));
  end.kind = KIND_END;
  end.level = 0;
  end.nextSibling = NO_INDEX;
  numNodes_ = last + 1;
  if(numAttributes_ > 0) {
    Index none = smallNameIndex(0, 0, 0);
    Index untyped = smallTypeIndex(0, 0);
    Attribute &sentinel = attributes_[numAttributes_];
    memset(&sentinel, 0, sizeof(Attribute));
    sentinel.owner = NO_INDEX;
    sentinel.name = none;
    sentinel.type = untyped;
    ++numAttributes_;
  }
  // The content record, if any, is the element's child.
  parents_ = smallParents_;
  parents_[0] = NO_INDEX;
  if(last == 2) parents_[1] = 0;
  parents_[last] = NO_INDEX;
}

void FastXDMDocument::indexParents()
{
  if(numNodes_ == 0) return;
  parents_ = numNodes_ <= smallParentCount_ ? smallParents_ : allocateRecords<Index>(memMgr_, numNodes_);
  if(parents_ != smallParents_) adviseLargePages(parents_, sizeof(Index) * static_cast<size_t>(numNodes_));
  // open[L] is the latest record of level L, the parent of the records
  // of level L + 1 that follow it. Shallow documents (every constructed
  // element, mostly) keep it on the stack.
  const unsigned int SHALLOW = 64;
  Index shallow[SHALLOW];
  if(numNodes_ <= SHALLOW) {
    // A record's level is below its index (each level above it is an
    // earlier record), so that so few records fit the stack array.
    for(Index i = 0; i < numNodes_; ++i) {
      unsigned int level = nodes_[i].level;
      parents_[i] = level == 0 ? NO_INDEX : shallow[level - 1];
      shallow[level] = i;
    }
    return;
  }
  std::vector<Index> deep;
  Index *open = shallow;
  unsigned int depth = SHALLOW;
  for(Index i = 0; i < numNodes_; ++i) {
    unsigned int level = nodes_[i].level;
    parents_[i] = level == 0 ? NO_INDEX : open[level - 1];
    if(level >= depth) {
      if(deep.empty()) deep.assign(shallow, shallow + SHALLOW);
      deep.resize(2 * level + 2);
      open = deep.data();
      depth = static_cast<unsigned int>(deep.size());
    }
    open[level] = i;
  }
}

const FastXDMDocument::Node *FastXDMDocument::getNode(unsigned int i) const
{
  assert(i < numNodes_);
  return &const_cast<FastXDMDocument *>(this)->record(i);
}

FastXDMDocument::Node *FastXDMDocument::getNode(unsigned int i)
{
  assert(i < numNodes_);
  return &record(i);
}

const FastXDMDocument::Attribute *FastXDMDocument::getAttribute(unsigned int i) const
{
  assert(i < numAttributes_);
  return &const_cast<FastXDMDocument *>(this)->attributeRecord(i);
}

FastXDMDocument::Attribute *FastXDMDocument::getAttribute(unsigned int i)
{
  assert(i < numAttributes_);
  return &attributeRecord(i);
}

const FastXDMDocument::Namespace *FastXDMDocument::getNamespace(unsigned int i) const
{
  assert(i < numNamespaces_);
  return namespaces_ + i;
}

const FastXDMDocument::Node *FastXDMDocument::getParent(const Node *node) const
{
  if(parents_ != 0) return linked(nodes_, parents_[indexOf(node)]);
  if(node->level == 0) return 0;
  const Node *parent = node - 1;
  while(parent->level >= node->level) --parent;
  return parent;
}

const FastXDMDocument::ElementsByName &FastXDMDocument::buildElementsByName() const
{
  std::unique_ptr<ElementsByName> made(new ElementsByName);
  // Counted per name, then placed: one pass for the counts, one for the
  // records.
  made->offsets.assign(static_cast<size_t>(numNames_) + 1, 0);
  // A name's level is that of its first element until one of another
  // level turns it to MIXED_LEVELS; a name of no element stays MIXED.
  const unsigned int UNSEEN = MIXED_LEVELS - 1;
  made->levels.assign(numNames_, UNSEEN);
  for(Index i = 0; i < numNodes_; ++i) {
    if(nodes_[i].kind == KIND_ELEMENT) {
      const Index n = nodes_[i].data.elem.name;
      ++made->offsets[n + 1];
      unsigned int &level = made->levels[n];
      if(level == UNSEEN)
        level = nodes_[i].level;
      else if(level != nodes_[i].level)
        level = MIXED_LEVELS;
    }
    else if(nodes_[i].level == 0)
      made->tops.push_back(i);
  }
  for(unsigned int &level : made->levels)
    if(level == UNSEEN) level = MIXED_LEVELS;
  for(size_t n = 1; n < made->offsets.size(); ++n) made->offsets[n] += made->offsets[n - 1];
  made->records.resize(made->offsets.back());
  made->elements.reserve(made->offsets.back());
  std::vector<Index> next(made->offsets.begin(), made->offsets.end() - 1);
  for(Index i = 0; i < numNodes_; ++i) {
    if(nodes_[i].kind != KIND_ELEMENT) continue;
    made->records[next[nodes_[i].data.elem.name]++] = i;
    made->elements.push_back(i);
    if(nodes_[i].level == 0) made->tops.push_back(i);
  }
  std::sort(made->tops.begin(), made->tops.end());
  // Another thread may have been first: its index is the one kept.
  ElementsByName *expected = 0;
  if(elementsByName_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
    return *made.release();
  return *expected;
}

const FastXDMPathSummary *FastXDMDocument::buildPathSummary(DynamicContext *context) const
{
  // A summary of more entries than an eighth of the records spares a walk
  // too little for what it holds.
  std::unique_ptr<FastXDMPathSummary> made(FastXDMPathSummary::build(*this, numNodes_ / 8, context));
  // Another thread may have been first: its summary is the one kept.
  FastXDMPathSummary *expected = 0;
  if(pathSummary_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
  return expected;
}

namespace {

size_t valueHash(const XMLCh *value, size_t length)
{
  return std::hash<std::u16string_view>()(
    std::u16string_view(reinterpret_cast<const char16_t *>(value), length));
}

} // namespace

bool FastXDMDocument::attributeOwners(Index name, const XMLCh *value, size_t length, std::vector<Index> &owners) const
{
  ValueHashes *hashes = valueHashes_.load(std::memory_order_acquire);
  if(hashes == 0) {
    std::unique_ptr<ValueHashes> made(new ValueHashes);
    ValueHashes *expected = 0;
    // Another thread may have been first: its table is the one kept.
    hashes = valueHashes_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel) ? made.release()
                                                                                                   : expected;
  }
  std::lock_guard<std::mutex> guard(hashes->lock);
  auto found = hashes->names.find(name);
  if(found == hashes->names.end()) {
    ValueHashes::OfName &made = hashes->names[name];
    // Whether each type entry is xs:untypedAtomic, looked at once.
    std::vector<signed char> untypedType(numTypes_, -1);
    for(Index a = 0; a < numAttributes_ && made.untyped; ++a) {
      const Attribute &attr = attributes_[a];
      if(attr.name != name || attr.owner == NO_INDEX) continue;
      signed char &untyped = untypedType[attr.type];
      if(untyped < 0)
        untyped = XPath2Utils::equals(types_[attr.type].uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) &&
                  XPath2Utils::equals(types_[attr.type].name, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
      if(!untyped) {
        made.untyped = false;
        break;
      }
      const unsigned int length = XPath2Utils::uintStrlen(attr.value);
      made.entries.push_back({valueHash(attr.value, length), attr.value, attr.owner, length});
    }
    if(!made.untyped)
      std::vector<ValueHashes::Entry>().swap(made.entries);
    else
      ValueHashes::bucket(made);
    found = hashes->names.find(name);
  }
  const ValueHashes::OfName &ofName = found->second;
  if(!ofName.untyped) return false;
  owners.clear();
  const size_t hash = valueHash(value, length);
  const size_t bucket = hash >> ofName.shift;
  const ValueHashes::Entry *at = ofName.entries.data() + ofName.starts[bucket];
  const ValueHashes::Entry *const last = ofName.entries.data() + ofName.starts[bucket + 1];
  while(at != last && at->hash < hash) ++at;
  for(; at != last && at->hash == hash; ++at)
    if(at->length == length && std::char_traits<XMLCh>::compare(at->value, value, length) == 0 &&
       (owners.empty() || owners.back() != at->owner))
      owners.push_back(at->owner);
  return true;
}

void FastXDMDocument::ValueHashes::bucket(OfName &ofName)
{
  std::vector<Entry> &entries = ofName.entries;
  std::sort(entries.begin(), entries.end());
  entries.shrink_to_fit();
  // About one entry a bucket: the fewest bits whose buckets are at least
  // as many as the entries, and at least one bit, so that the shift stays
  // below the width of the hash.
  unsigned int bits = 1;
  while(bits < 32 && (size_t(1) << bits) < entries.size()) ++bits;
  ofName.shift = static_cast<unsigned int>(sizeof(size_t) * 8) - bits;
  const size_t buckets = size_t(1) << bits;
  ofName.starts.assign(buckets + 1, 0);
  // Counts per bucket, then the running sums: starts[b] is the number of
  // entries of the buckets before b.
  for(const Entry &e : entries) ++ofName.starts[(e.hash >> ofName.shift) + 1];
  for(size_t b = 1; b <= buckets; ++b) ofName.starts[b] += ofName.starts[b - 1];
}

FastXDMDocument::Index FastXDMDocument::subtreeEnd(const Node *node) const
{
  // A sibling starts right after the subtree.
  if(node->nextSibling != NO_INDEX) return node->nextSibling;
  // Without one, the subtree ends at the first record after it of its
  // level or less. A small subtree is read through in a few lines that
  // follow one another, where the walk up through the parents would wait
  // on a load from far away at each ancestor; the terminator, of level
  // 0, ends the read at the latest.
  const Node *last = node + std::min<Index>(SUBTREE_READ, numNodes_ - 1 - indexOf(node));
  for(const Node *n = node + 1; n <= last; ++n)
    if(n->level <= node->level) return indexOf(n);
  // Else the subtree ends with its parent's.
  const Node *n = node;
  for(; n->nextSibling == NO_INDEX; n = getParent(n)) {
    if(n->level == 0) {
      // A record of level 0 ends where the next one of level 0 starts.
      const std::vector<Index> &tops = elementsByName().tops;
      auto after = std::upper_bound(tops.begin(), tops.end(), indexOf(n));
      return after == tops.end() ? numNodes_ - 1 : *after;
    }
  }
  return n->nextSibling;
}

const FastXDMDocument::Index *FastXDMDocument::seek(const Index *first, const Index *last, const Index *hint,
                                                   Index key)
{
  if(hint == 0 || hint < first || hint > last || (hint != first && hint[-1] >= key))
    return std::lower_bound(first, last, key);
  size_t step = 1;
  const Index *low = hint;
  while(static_cast<size_t>(last - low) > step && low[step - 1] < key) {
    low += step;
    step *= 2;
  }
  // Every index before `low` is below the key; the answer is within a step.
  const Index *high = static_cast<size_t>(last - low) > step ? low + step : last;
  return std::lower_bound(low, high, key);
}

bool FastXDMDocument::childrenNamed(const Node *parent, Index name, const Index *hint, const Index *&from,
                                    const Index *&to, const Index *&end) const
{
  const ElementsByName &index = elementsByName();
  const unsigned int level = index.levels[name];
  if(level == MIXED_LEVELS) return false;
  const Index *first = index.records.data() + index.offsets[name];
  const Index *last = index.records.data() + index.offsets[name + 1];
  end = last;
  if(level != static_cast<unsigned int>(parent->level) + 1) {
    // No element of the name is a child of a record of this level.
    from = to = last;
    return true;
  }
  from = seek(first, last, hint, indexOf(parent) + 1);
  to = seek(from, last, from, subtreeEnd(parent));
  return true;
}

// Replay.

void FastXDMDocument::toEvents(const Attribute *attr, EventHandler *events, bool preserveType) const
{
  const Name &n = name(attr);
  const Type &t = type(attr);
  events->attributeEvent(n.prefix, n.uri, n.localName, attr->value,
                         preserveType ? t.uri : SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                         preserveType ? t.name : untypedAtomic);
}

void FastXDMDocument::toEvents(const Namespace *ns, EventHandler *events) const
{
  events->namespaceEvent(name(ns).prefix, name(ns).uri);
}

// Every binding in scope on `elem`, nearest first, each prefix once; a
// nearer undeclaration hides outer bindings without an event. The prefixes
// of the element's and its attributes' own names count as bindings.
void FastXDMDocument::replayInScopeNamespaces(const Node *elem, EventHandler *events) const
{
  if(!namespaced_) return;
  std::set<const XMLCh *, XMLChSort> seen;
  for(const Node *e = elem; e != 0 && e->kind == KIND_ELEMENT; e = getParent(e)) {
    const Name &en = name(e);
    if(seen.insert(en.prefix).second && en.uri != 0) events->namespaceEvent(en.prefix, en.uri);
    for(const Attribute *a = firstAttribute(e); a != 0 && owns(e, a); ++a) {
      const Name &an = name(a);
      if(an.uri != 0 && seen.insert(an.prefix).second) events->namespaceEvent(an.prefix, an.uri);
    }
    for(const Namespace *n = firstNamespace(e); n != 0 && owns(e, n); ++n) {
      const Name &nn = name(n);
      if(seen.insert(nn.prefix).second && nn.uri != 0) events->namespaceEvent(nn.prefix, nn.uri);
    }
  }
}

void FastXDMDocument::replayEnd(const Node *node, EventHandler *events, bool preserveType) const
{
  if(node->kind == KIND_DOCUMENT) {
    events->endDocumentEvent();
    return;
  }
  const Name &n = name(node);
  const Type &t = type(node);
  events->endElementEvent(n.prefix, n.uri, n.localName, preserveType ? t.uri : SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                          preserveType ? t.name : untyped);
}

// The start of one record; `opens` is set when it opens a nesting that
// needs an end.
void FastXDMDocument::replayStart(const Node *node, bool isStart, EventHandler *events, bool preserveNS,
                                  bool preserveType, bool &opens) const
{
  opens = false;
  switch(node->kind) {
  case KIND_DOCUMENT:
    events->startDocumentEvent(documentURI(node), documentEncoding(node));
    opens = true;
    break;
  case KIND_ELEMENT: {
    const Name &n = name(node);
    events->startElementEvent(n.prefix, n.uri, n.localName);
    for(const Attribute *a = firstAttribute(node); a != 0 && owns(node, a); ++a) toEvents(a, events, preserveType);
    if(preserveNS) {
      if(isStart)
        replayInScopeNamespaces(node, events);
      else {
        for(const Namespace *ns = firstNamespace(node); ns != 0 && owns(node, ns); ++ns) toEvents(ns, events);
      }
    }
    opens = true;
    break;
  }
  case KIND_TEXT: events->textEvent(node->data.leaf.value); break;
  case KIND_COMMENT: events->commentEvent(node->data.leaf.value); break;
  case KIND_PI: events->piEvent(piTarget(node), node->data.leaf.value); break;
  default: break;
  }
}

void FastXDMDocument::toEvents(const Node *node, EventHandler *events, bool preserveNS, bool preserveType) const
{
  bool opens;
  replayStart(node, true, events, preserveNS, preserveType, opens);
  if(!opens) return;

  // The subtree is the run of records of greater level; an explicit stack
  // of open nestings keeps deep documents off the call stack.
  std::vector<const Node *> open;
  open.push_back(node);
  for(const Node *r = node + 1; r->level > node->level; ++r) {
    while(open.back()->level >= r->level) {
      replayEnd(open.back(), events, preserveType);
      open.pop_back();
    }
    replayStart(r, false, events, preserveNS, preserveType, opens);
    if(opens) open.push_back(r);
  }
  while(!open.empty()) {
    replayEnd(open.back(), events, preserveType);
    open.pop_back();
  }
}

// Copy.

// The entries of a copy's source already found in this document, by their
// indexes there: a subtree names few names and types, which are searched
// in place; past the first few they are looked up afresh each time, as
// the events would be.
struct FastXDMDocument::CopiedNames {
  static constexpr unsigned int FEW = 16;
  struct Found {
    Index from[FEW];
    Index to[FEW];
    unsigned int count = 0;

    Index find(Index entry) const
    {
      for(unsigned int i = 0; i < count; ++i)
        if(from[i] == entry) return to[i];
      return NO_INDEX;
    }
    void add(Index entry, Index found)
    {
      if(count == FEW) return;
      from[count] = entry;
      to[count] = found;
      ++count;
    }
  };
  Found names;
  // Element types by the source's type index, with preserveType.
  Found types;
  // The one element type without preserveType, once an end needed it.
  Index untypedElement = NO_INDEX;
};

void FastXDMDocument::reserveNodes(unsigned int num)
{
  // At least twice the room, so that copies which each reserve a little
  // more than the last do not copy the records each time.
  if(num <= maxNodes_) return;
  growRecords(nodes_, maxNodes_, numNodes_, std::max(num, doubled(maxNodes_)), nodeMapping_);
}

void FastXDMDocument::copyStart(const FastXDMDocument &from, const Node *elem, bool isStart, bool preserveNS,
                                bool preserveType, CopiedNames &copied)
{
  // In startElementEvent's order: the pending text's node comes first, and
  // the look-up sees the records that are already there.
  if(textPending_) flushText();
  const Index fromName = elem->data.elem.name;
  Index name = copied.names.find(fromName);
  if(name == NO_INDEX) {
    const Name &n = from.getName(fromName);
    name = senderName(n.prefix, n.uri, n.localName);
    copied.names.add(fromName, name);
  }
  startElement(name);
  if(elem->data.elem.firstAttribute != NO_INDEX) {
    for(const Attribute *a = from.firstAttribute(elem); from.owns(elem, a); ++a) {
      const Name &n = from.name(a);
      const Type &t = from.type(a);
      FastXDMDocument::attributeEvent(n.prefix, n.uri, n.localName, a->value,
                                      preserveType ? t.uri : SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                      preserveType ? t.name : untypedAtomic);
    }
  }
  if(!preserveNS) return;
  if(isStart)
    from.replayInScopeNamespaces(elem, this);
  else if(const Namespace *first = from.firstNamespace(elem)) {
    for(const Namespace *ns = first; from.owns(elem, ns); ++ns)
      FastXDMDocument::namespaceEvent(from.name(ns).prefix, from.name(ns).uri);
  }
}

void FastXDMDocument::copyEnd(const FastXDMDocument &from, const Node *elem, bool preserveType, CopiedNames &copied)
{
  // endElementEvent's steps, the type found as it finds it.
  if(textPending_) flushText();
  endNesting();
  Index type;
  if(!preserveType) {
    if(copied.untypedElement == NO_INDEX)
      copied.untypedElement = elementTypeIndex(SchemaSymbols::fgURI_SCHEMAFORSCHEMA, untyped);
    type = copied.untypedElement;
  }
  else {
    const Index fromType = from.elementType(from.indexOf(elem));
    type = copied.types.find(fromType);
    if(type == NO_INDEX) {
      const Type &t = from.getType(fromType);
      type = elementTypeIndex(t.uri, t.name);
      copied.types.add(fromType, type);
    }
  }
  setElementType(prevSibling_, type);
}

void FastXDMDocument::copyElement(const FastXDMDocument &from, const Node *node, bool preserveNS, bool preserveType)
{
  assert(&from != this && node->kind == KIND_ELEMENT);
  // The subtree ends where the next sibling of the node or of its nearest
  // ancestor with one starts (at the top level, where subtreeEnd would
  // need the name index, it is not looked for): its records and the
  // terminator's get room at once.
  const Node *after = node;
  while(after->level != 0 && after->nextSibling == NO_INDEX) after = from.getParent(after);
  if(after->level != 0) reserveNodes(numNodes_ + (after->nextSibling - from.indexOf(node)) + 1);

  CopiedNames copied;
  copyStart(from, node, true, preserveNS, preserveType, copied);
  // The source's open elements, whose ends give their types; a subtree
  // deeper than the array in place continues in a vector.
  const unsigned int SHALLOW = 32;
  const Node *shallow[SHALLOW];
  std::vector<const Node *> deep;
  const Node **open = shallow;
  size_t room = SHALLOW;
  size_t numOpen = 0;
  open[numOpen++] = node;
  for(const Node *r = node + 1; r->level > node->level; ++r) {
    while(open[numOpen - 1]->level >= r->level) copyEnd(from, open[--numOpen], preserveType, copied);
    switch(r->kind) {
    case KIND_ELEMENT:
      copyStart(from, r, false, preserveNS, preserveType, copied);
      if(numOpen == room) {
        if(deep.empty()) deep.assign(shallow, shallow + SHALLOW);
        deep.resize(2 * room);
        open = deep.data();
        room = deep.size();
      }
      open[numOpen++] = r;
      break;
    case KIND_TEXT: FastXDMDocument::textEvent(r->data.leaf.value); break;
    case KIND_COMMENT: FastXDMDocument::commentEvent(r->data.leaf.value); break;
    case KIND_PI: FastXDMDocument::piEvent(from.piTarget(r), r->data.leaf.value); break;
    default: break;
    }
  }
  while(numOpen != 0) copyEnd(from, open[--numOpen], preserveType, copied);
}
