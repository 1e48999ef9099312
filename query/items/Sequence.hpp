// Sequence: a materialised sequence of items, held by Item::Ptr in a vector
// whose storage comes from a memory manager (VintrelAllocator). The items
// themselves are reference counted, not allocated in the manager.
#ifndef VINTREL_ITEMS_SEQUENCE_HPP
#define VINTREL_ITEMS_SEQUENCE_HPP

#include <cstdint>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMemory.hpp>

#include "items/Item.hpp"
#include "memory/VintrelAllocator.hpp"
#include "utils/VintrelExport.h"

class ATDecimalOrDerived;
class Collation;
class DynamicContext;

class VINTREL_EXPORT Sequence : public xercesc::XMemory
{
public:
  typedef std::vector<Item::Ptr, VintrelAllocator<Item::Ptr> > ItemVector;
  typedef ItemVector::iterator iterator;
  typedef ItemVector::const_iterator const_iterator;
  typedef ItemVector::reverse_iterator reverse_iterator;
  typedef ItemVector::const_reverse_iterator const_reverse_iterator;

  // Every constructor borrows `memMgr`, which must outlive the sequence.
  Sequence(xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);
  // One item; a null item gives the empty sequence.
  Sequence(const Item::Ptr &item, xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);
  // Empty, with room for `n` items.
  Sequence(size_t n, xercesc::MemoryManager *memMgr);
  // A copy in storage from o's manager.
  Sequence(const Sequence &o);
  // A copy in storage from `memMgr`.
  Sequence(const Sequence &o, xercesc::MemoryManager *memMgr);
  ~Sequence();

  // Copies o's items; the storage stays with this sequence's manager.
  Sequence &operator=(const Sequence &o);

  void addItem(const Item::Ptr &item);
  void addItemFront(const Item::Ptr &item);
  void joinSequence(const Sequence &o);

  uint64_t getLength() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }
  void clear() { items_.clear(); }

  // The item at a 0-based index. An index at or past the end raises
  // MiscException: indexes may come from query values.
  const Item::Ptr &item(uint64_t index) const;
  // The same with a decimal index; a negative index raises "Index less than
  // zero".
  const Item::Ptr &item(const RefCountPointer<const ATDecimalOrDerived> &index) const;
  // item(0) and item(1).
  const Item::Ptr &first() const;
  const Item::Ptr &second() const;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  reverse_iterator rbegin() { return items_.rbegin(); }
  reverse_iterator rend() { return items_.rend(); }
  const_reverse_iterator rbegin() const { return items_.rbegin(); }
  const_reverse_iterator rend() const { return items_.rend(); }

  // Nodes into document order without duplicates. A sequence whose first
  // item is not a node is left unchanged; one that starts with a node must
  // hold only nodes.
  void sortIntoDocumentOrder(const DynamicContext *context);
  // By the collation's order of the items' string values.
  void sortWithCollation(const Collation *collation, const DynamicContext *context);

private:
  ItemVector items_;
};

#endif
