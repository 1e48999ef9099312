// FastXDMPathSummary: building the tree of distinct paths, and counting a
// path's nodes from it.
#include "fastxdm/FastXDMPathSummary.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "context/DynamicContext.hpp"

typedef FastXDMDocument::Node Record;
typedef FastXDMDocument::Index Index;

std::atomic<bool> FastXDMPathSummary::enabled_(true);

namespace {

// An entry with more children than this finds a child through a hash of
// (parent, kind, name) instead of a scan of its children; most have a
// few.
const unsigned int SCANNED_CHILDREN = 16;
// The records between two tests of the interrupt while the tree is built,
// as in the walks (a power of two).
const Index INTERRUPT_EVERY = 256;

struct ChildKey {
  Index parent;
  unsigned int kind;
  Index name;
  bool operator==(const ChildKey &o) const { return parent == o.parent && kind == o.kind && name == o.name; }
};

struct ChildKeyHash {
  size_t operator()(const ChildKey &k) const
  {
    uint64_t h = (static_cast<uint64_t>(k.parent) << 32) ^ (static_cast<uint64_t>(k.kind) << 29) ^ k.name;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }
};

typedef std::unordered_map<ChildKey, Index, ChildKeyHash> ChildMap;

// The name that places a record of `kind` on its path.
inline Index pathName(const Record &record)
{
  return record.kind == FastXDMDocument::KIND_ELEMENT ? record.data.elem.name : FastXDMDocument::NO_INDEX;
}

// The entries' children while the tree is built: a scan of the first
// SCANNED_CHILDREN, a hash for the parents with more.
class Builder
{
public:
  Builder(std::vector<FastXDMPathSummary::Entry> &entries, size_t limit) : entries_(entries), limit_(limit) {}

  // The child of `parent` of this kind and name, made when it is new;
  // NO_INDEX when that would pass the limit. A document has few paths and
  // meets them again and again: a table of the last child found per hash
  // of the three answers most records with one comparison.
  Index child(Index parent, unsigned int kind, Index name)
  {
    const ChildKey key{parent, kind, name};
    Recent &recent = recent_[ChildKeyHash()(key) & (RECENT - 1)];
    if(recent.key == key) return recent.child;
    const Index found = lookUp(parent, kind, name);
    if(found != FastXDMDocument::NO_INDEX) {
      recent.key = key;
      recent.child = found;
    }
    return found;
  }

private:
  Index lookUp(Index parent, unsigned int kind, Index name)
  {
    FastXDMPathSummary::Entry &p = entries_[parent];
    if(p.children <= SCANNED_CHILDREN) {
      for(Index c = p.firstChild; c != FastXDMDocument::NO_INDEX; c = entries_[c].nextSibling)
        if(entries_[c].kind == kind && entries_[c].name == name) return c;
    }
    else {
      ChildMap::const_iterator found = hashed_.find(ChildKey{parent, kind, name});
      if(found != hashed_.end()) return found->second;
    }
    return add(parent, kind, name);
  }

  Index add(Index parent, unsigned int kind, Index name)
  {
    if(entries_.size() >= limit_) return FastXDMDocument::NO_INDEX;
    const Index made = static_cast<Index>(entries_.size());
    FastXDMPathSummary::Entry e = {parent, FastXDMDocument::NO_INDEX, FastXDMDocument::NO_INDEX, name, kind, 0, 0, 0, 0};
    entries_.push_back(e);
    // Children are kept in the order they first occur: the new one goes
    // last, found through the parent's last child.
    FastXDMPathSummary::Entry &p = entries_[parent];
    if(p.firstChild == FastXDMDocument::NO_INDEX)
      p.firstChild = made;
    else
      entries_[lastChild_[parent]].nextSibling = made;
    if(lastChild_.size() < entries_.size()) lastChild_.resize(entries_.size() * 2, FastXDMDocument::NO_INDEX);
    lastChild_[parent] = made;
    ++p.children;
    if(p.children == SCANNED_CHILDREN + 1) {
      // From now on this parent's children are found by their hash.
      for(Index c = p.firstChild; c != FastXDMDocument::NO_INDEX; c = entries_[c].nextSibling)
        hashed_.emplace(ChildKey{parent, entries_[c].kind, entries_[c].name}, c);
    }
    else if(p.children > SCANNED_CHILDREN + 1)
      hashed_.emplace(ChildKey{parent, kind, name}, made);
    return made;
  }

  // The slots of the table of recent children, a power of two; a slot
  // of no parent (NO_INDEX) matches no key.
  static constexpr size_t RECENT = 4096;
  struct Recent {
    ChildKey key = {FastXDMDocument::NO_INDEX, 0, 0};
    Index child = FastXDMDocument::NO_INDEX;
  };
  std::vector<Recent> recent_ = std::vector<Recent>(RECENT);
  std::vector<FastXDMPathSummary::Entry> &entries_;
  const size_t limit_;
  std::vector<Index> lastChild_;
  ChildMap hashed_;
};

} // namespace

FastXDMPathSummary *FastXDMPathSummary::build(const FastXDMDocument &document, size_t limit,
                                              DynamicContext *context)
{
  std::unique_ptr<FastXDMPathSummary> made(new FastXDMPathSummary);
  if(!made->fill(document, limit, context)) {
    made->entries_.clear();
    made->entries_.shrink_to_fit();
    made->order_.clear();
    made->namedFrom_.clear();
    made->elementsByName_.clear();
  }
  return made.release();
}

bool FastXDMPathSummary::fill(const FastXDMDocument &document, size_t limit, DynamicContext *context)
{
  std::vector<Entry> &entries = entries_;
  const Entry root = {NO_INDEX, NO_INDEX, NO_INDEX, NO_INDEX, KIND_ROOT, 0, 0, 0, 0};
  entries.push_back(root);
  Builder builder(entries, limit < 1 ? 1 : limit);
  // The entry of the last record met at each level: a record's parent is
  // the last one of the level above it.
  // The levels below `depth` are those of the last record's ancestors and
  // its own.
  std::vector<Index> open(16);
  size_t depth = 0;
  const unsigned int n = document.getNumNodes();
  for(Index i = 0; i < n; ++i) {
    if(context != 0 && (i & (INTERRUPT_EVERY - 1)) == INTERRUPT_EVERY - 1) context->testInterrupt();
    const Record &record = *document.nodeAt(i);
    if(record.kind == FastXDMDocument::KIND_END) continue;
    const unsigned int level = record.level;
    // A level at most one below the last record's: records are in
    // document order.
    if(level > depth) return false;
    const Index parent = level == 0 ? 0 : open[level - 1];
    const Index entry = builder.child(parent, record.kind, pathName(record));
    if(entry == NO_INDEX) return false;
    if(level >= open.size()) open.resize(open.size() * 2);
    open[level] = entry;
    depth = level + 1;
    ++entries[entry].count;
    if(record.kind != FastXDMDocument::KIND_ELEMENT) continue;
    for(const FastXDMDocument::Attribute *attr = document.firstAttribute(&record);
        attr != 0 && document.owns(&record, attr); ++attr) {
      const Index a = builder.child(entry, KIND_ATTRIBUTE, attr->name);
      if(a == NO_INDEX) return false;
      ++entries[a].count;
    }
  }
  numberEntries();
  groupByName(document.getNumNames());
  entries.shrink_to_fit();
  return true;
}

void FastXDMPathSummary::numberEntries()
{
  order_.clear();
  order_.reserve(entries_.size());
  // Each stacked entry is visited, then its children in their order.
  std::vector<Index> stack(1, 0);
  std::vector<Index> reversed;
  while(!stack.empty()) {
    const Index e = stack.back();
    stack.pop_back();
    entries_[e].pre = static_cast<Index>(order_.size());
    order_.push_back(e);
    reversed.clear();
    for(Index c = entries_[e].firstChild; c != NO_INDEX; c = entries_[c].nextSibling) reversed.push_back(c);
    stack.insert(stack.end(), reversed.rbegin(), reversed.rend());
  }
  // A subtree ends where the next entry not below it starts: the ends
  // follow from the sizes, summed from the last entry up.
  std::vector<Index> size(entries_.size(), 1);
  for(size_t k = order_.size(); k-- > 1;) {
    const Index e = order_[k];
    size[entries_[e].parent] += size[e];
  }
  for(Index e = 0; e < entries_.size(); ++e) entries_[e].end = entries_[e].pre + size[e];
}

void FastXDMPathSummary::groupByName(Index names)
{
  namedFrom_.assign(static_cast<size_t>(names) + 1, 0);
  for(const Entry &e : entries_)
    if(e.kind == FastXDMDocument::KIND_ELEMENT && e.name < names) ++namedFrom_[e.name + 1];
  for(size_t n = 1; n < namedFrom_.size(); ++n) namedFrom_[n] += namedFrom_[n - 1];
  elementsByName_.resize(namedFrom_.back());
  std::vector<Index> next(namedFrom_.begin(), namedFrom_.end() - 1);
  for(const Index e : order_) {
    const Entry &entry = entries_[e];
    if(entry.kind == FastXDMDocument::KIND_ELEMENT && entry.name < names) elementsByName_[next[entry.name]++] = e;
  }
}

void FastXDMPathSummary::descendantsNamed(const FastXDMDocument &document, const std::vector<Index> &from,
                                          FastXDMRecordFilter &filter, std::vector<Index> &found) const
{
  // The places below the entries reached, as ranges that do not overlap
  // (an entry below an earlier one adds nothing).
  std::vector<std::pair<Index, Index>> ranges;
  for(const Index p : from) {
    const Entry &e = entries_[p];
    if(!ranges.empty() && e.pre < ranges.back().second) continue;
    ranges.emplace_back(e.pre + 1, e.end);
  }
  Record probe = Record();
  probe.kind = FastXDMDocument::KIND_ELEMENT;
  // The one name that passes, when the filter knows it; else each name
  // of an element asked.
  const Index one = filter.indexedEntry(document);
  const Index names = static_cast<Index>(namedFrom_.size() - 1);
  for(Index n = one != NO_INDEX ? one : 0; n < names; n = one != NO_INDEX ? names : n + 1) {
    const Index *first = elementsByName_.data() + namedFrom_[n], *last = elementsByName_.data() + namedFrom_[n + 1];
    if(first == last) continue;
    probe.data.elem.name = n;
    if(!filter.passes(document, &probe)) continue;
    // Both in pre-order: one pass over the name's entries and the ranges.
    size_t r = 0;
    for(const Index *c = first; c != last && r < ranges.size(); ++c) {
      const Index pre = entries_[*c].pre;
      while(r < ranges.size() && ranges[r].second <= pre) ++r;
      if(r < ranges.size() && pre >= ranges[r].first) found.push_back(*c);
    }
  }
}

Index FastXDMPathSummary::child(Index parent, unsigned int kind, Index name) const
{
  for(Index c = entries_[parent].firstChild; c != NO_INDEX; c = entries_[c].nextSibling)
    if(entries_[c].kind == kind && entries_[c].name == name) return c;
  return NO_INDEX;
}

Index FastXDMPathSummary::entryOf(const FastXDMDocument &document, const Record *record) const
{
  // The ancestors from the record up, then their entries from the root
  // down.
  if(!usable()) return NO_INDEX;
  std::vector<const Record *> path;
  for(const Record *r = record; r != 0; r = document.getParent(r)) path.push_back(r);
  Index entry = 0;
  for(size_t k = path.size(); k-- > 0 && entry != NO_INDEX;)
    entry = child(entry, path[k]->kind, pathName(*path[k]));
  return entry;
}

long long FastXDMPathSummary::count(const FastXDMDocument &document, const Record *record, const Step *steps,
                                    size_t count) const
{
  if(!usable()) return -1;
  const Index start = entryOf(document, record);
  if(start == NO_INDEX || entries_[start].count != 1) return -1;
  // The entries each step reaches, sorted by their pre-order places; as the
  // entries form a tree, each entry is reached once.
  std::vector<Index> now(1, start), next;
  Record probe = Record();
  FastXDMDocument::Attribute attribute = FastXDMDocument::Attribute();
  const auto passes = [&](const Entry &e, FastXDMRecordFilter &filter) {
    if(e.kind == KIND_ATTRIBUTE || e.kind == KIND_ROOT) return false;
    probe.kind = e.kind;
    probe.data.elem.name = e.name;
    return filter.passes(document, &probe);
  };
  for(size_t k = 0; k < count && !now.empty(); ++k) {
    FastXDMRecordFilter &filter = *steps[k].filter;
    next.clear();
    switch(steps[k].axis) {
    case CHILD:
      for(const Index p : now)
        for(Index c = entries_[p].firstChild; c != NO_INDEX; c = entries_[c].nextSibling)
          if(passes(entries_[c], filter)) next.push_back(c);
      break;
    case ATTRIBUTE:
      for(const Index p : now)
        for(Index c = entries_[p].firstChild; c != NO_INDEX; c = entries_[c].nextSibling) {
          if(entries_[c].kind != KIND_ATTRIBUTE) continue;
          attribute.name = entries_[c].name;
          if(filter.attributeNamePasses(document, &attribute)) next.push_back(c);
        }
      break;
    case DESCENDANT: {
      if(filter.namesElements()) {
        descendantsNamed(document, now, filter, next);
        break;
      }
      // The entries below each reached one, those below an earlier one
      // already scanned with it.
      Index scanned = 0;
      for(const Index p : now) {
        const Entry &from = entries_[p];
        for(Index at = std::max<Index>(from.pre + 1, scanned); at < from.end; ++at)
          if(passes(entries_[order_[at]], filter)) next.push_back(order_[at]);
        scanned = std::max(scanned, from.end);
      }
      break;
    }
    }
    std::sort(next.begin(), next.end(), [this](Index a, Index b) { return entries_[a].pre < entries_[b].pre; });
    now.swap(next);
  }
  long long total = 0;
  for(const Index e : now) total += static_cast<long long>(entries_[e].count);
  return total;
}
