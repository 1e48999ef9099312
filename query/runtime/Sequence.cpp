// Sequence: indexing, joining and the two sorts.
//
// Indexes may come straight from query values, so every index is checked
// against the length and an index at or past the end raises MiscException
// instead of reading outside the array.
#include "items/Sequence.hpp"

#include <algorithm>
#include <climits>

#include "m_apm.h"

#include "items/Collation.hpp"
#include "items/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/Node.hpp"
#include "utils/NumUtils.hpp"

XERCES_CPP_NAMESPACE_USE

Sequence::Sequence(MemoryManager *memMgr) : items_(VintrelAllocator<Item::Ptr>(memMgr))
{
}

Sequence::Sequence(const Item::Ptr &item, MemoryManager *memMgr) : items_(VintrelAllocator<Item::Ptr>(memMgr))
{
  if(item.notNull()) items_.push_back(item);
}

Sequence::Sequence(size_t n, MemoryManager *memMgr) : items_(VintrelAllocator<Item::Ptr>(memMgr))
{
  items_.reserve(n);
}

Sequence::Sequence(const Sequence &o) : XMemory(o), items_(o.items_)
{
}

Sequence::Sequence(const Sequence &o, MemoryManager *memMgr)
  : items_(o.items_.begin(), o.items_.end(), VintrelAllocator<Item::Ptr>(memMgr))
{
}

Sequence::~Sequence()
{
}

Sequence &Sequence::operator=(const Sequence &o)
{
  if(&o != this) items_ = o.items_;
  return *this;
}

void Sequence::addItem(const Item::Ptr &item)
{
  items_.push_back(item);
}

void Sequence::addItemFront(const Item::Ptr &item)
{
  items_.insert(items_.begin(), item);
}

void Sequence::joinSequence(const Sequence &o)
{
  if(&o == this) {
    // Appending to itself: copy first, the insertion may move the storage.
    Sequence copy(o);
    items_.insert(items_.end(), copy.items_.begin(), copy.items_.end());
  }
  else {
    items_.insert(items_.end(), o.items_.begin(), o.items_.end());
  }
}

const Item::Ptr &Sequence::item(uint64_t index) const
{
  if(index >= items_.size()) VINTREL_RAISE(SequenceIndexPastEnd, 0);
  return items_[index];
}

const Item::Ptr &Sequence::item(const ATDecimalOrDerived::Ptr &index) const
{
  if(index->isNegative()) VINTREL_RAISE(SequenceIndexNegative, 0);
  // Compare as decimals before converting: the conversion to int is only
  // defined within the int range.
  uint64_t limit = std::min<uint64_t>(items_.size(), static_cast<uint64_t>(INT_MAX) + 1);
  if(index->asMAPM() >= MAPM(static_cast<unsigned long long>(limit)))
    VINTREL_RAISE(SequenceIndexPastEnd, 0);
  return item(static_cast<uint64_t>(NumUtils::MAPMtoInt(index->asMAPM())));
}

const Item::Ptr &Sequence::first() const
{
  return item(uint64_t(0));
}

const Item::Ptr &Sequence::second() const
{
  return item(uint64_t(1));
}

// The sorts use a merge sort: the orders come from document models and
// pluggable collations, and a comparison that is not a strict weak order
// must not make the sort read outside the array.
void Sequence::sortIntoDocumentOrder(const DynamicContext *context)
{
  if(items_.empty() || !items_.front()->isNode()) return;

  // Sorted as nodes, so that no comparison builds a node pointer of its
  // own; equal nodes are one node, so the order among them cannot matter.
  std::vector<Node::Ptr> nodes;
  nodes.reserve(items_.size());
  for(ItemVector::const_iterator i = items_.begin(); i != items_.end(); ++i)
    nodes.push_back(static_cast<const Node *>(i->get()));
  // A path mostly yields its nodes in order already: one comparison per
  // node then shows that nothing is to move or to go.
  bool ascending = true;
  for(size_t i = 1; i < nodes.size() && ascending; ++i) ascending = nodes[i - 1]->lessThan(nodes[i], context);
  if(ascending) return;
  std::sort(nodes.begin(), nodes.end(),
            [context](const Node::Ptr &a, const Node::Ptr &b) { return a->lessThan(b, context); });
  std::vector<Node::Ptr>::iterator last =
    std::unique(nodes.begin(), nodes.end(), [](const Node::Ptr &a, const Node::Ptr &b) { return a->equals(b); });
  items_.assign(nodes.begin(), last);
}

void Sequence::sortWithCollation(const Collation *collation, const DynamicContext *context)
{
  std::stable_sort(items_.begin(), items_.end(), [collation, context](const Item::Ptr &a, const Item::Ptr &b) {
    return collation->compare(a->asString(context), b->asString(context)) == -1;
  });
}
