// FastXDMPathSummary: the tree of the distinct paths of a finished
// FastXDMDocument. Each entry stands for one path from a top record down,
// by the kind of each record on it and, for elements and attributes, the
// name-table entry of its name, and holds the number of records (or
// attributes) that lie on that path. Every record and attribute lies on
// exactly one path, so the nodes a run of child and descendant steps
// without predicates reaches from a record are exactly those of the
// entries the same steps reach from the record's entry, when no other
// record shares that entry: their number is the sum of those entries'
// counts, found without reading the document's records.
//
// FastXDMDocument::pathSummary makes the summary on first use, by one pass
// over the records, and keeps it with the document; it never changes
// afterwards, so any number of threads may read it. FastXDMPath.cpp's
// count asks it.
#ifndef VINTREL_FASTXDM_FASTXDMPATHSUMMARY_HPP
#define VINTREL_FASTXDM_FASTXDMPATHSUMMARY_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fastxdm/FastXDMNodeImpl.hpp"

class FastXDMPathSummary
{
public:
  typedef FastXDMDocument::Index Index;
  static constexpr Index NO_INDEX = FastXDMDocument::NO_INDEX;
  // The kind of an attribute's entry, beside the record kinds.
  static constexpr unsigned int KIND_ATTRIBUTE = 6;
  // The kind of the entry above the top records.
  static constexpr unsigned int KIND_ROOT = 7;

  struct Entry {
    // Links between entries (NO_INDEX: none); children in the order their
    // paths first occur in the document.
    Index parent, firstChild, nextSibling;
    // The name-table entry of an element or attribute; NO_INDEX for the
    // other kinds, which have no name on the path.
    Index name;
    unsigned int kind;
    unsigned int children;
    // The entry's place in a pre-order walk of the tree, and the place
    // after its subtree's last entry: the entries below it are
    // order()[pre + 1] to order()[end - 1].
    Index pre, end;
    // The records (attributes) on the path.
    uint64_t count;
  };

  // One step of a path the summary is asked about: a child or descendant
  // step, or an attribute step last, each filtered by `filter` (borrowed;
  // one that answersFromRecord for the first two).
  enum Axis { CHILD, DESCENDANT, ATTRIBUTE };
  struct Step {
    Axis axis;
    FastXDMRecordFilter *filter;
  };

  // The summary of `document`, finished. When it would have more entries
  // than `limit` it is left empty, and answers nothing: a summary that
  // large spares a walk little. The pass over the records tests the
  // interrupt of `context` (null: none) every few hundred records. The
  // caller owns the result.
  static FastXDMPathSummary *build(const FastXDMDocument &document, size_t limit, DynamicContext *context);
  // Whether the summary was made (see build).
  bool usable() const { return !entries_.empty(); }

  // The number of nodes that `count` steps reach from `record` of
  // `document` (the document it was built from), each as often as the
  // steps evaluated one after the other reach it once duplicates are
  // removed; -1 when the summary cannot tell, because another record lies
  // on the same path as `record`, or it is not usable().
  long long count(const FastXDMDocument &document, const FastXDMDocument::Node *record, const Step *steps,
                  size_t count) const;

  // The entry of the path of `record`; NO_INDEX when the summary has none
  // (a record of another document).
  Index entryOf(const FastXDMDocument &document, const FastXDMDocument::Node *record) const;
  size_t size() const { return entries_.size(); }
  const Entry &entry(Index i) const { return entries_[i]; }
  // The entries in pre-order, the root first.
  const std::vector<Index> &order() const { return order_; }

  // Whether count() answers at all: true unless a test or a benchmark
  // turned it off to compare against the walks the summary replaces.
  static bool enabled() { return enabled_.load(std::memory_order_relaxed); }
  static void setEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }

private:
  FastXDMPathSummary() = default;
  // build's pass over the records: false when the limit was passed.
  bool fill(const FastXDMDocument &document, size_t limit, DynamicContext *context);
  // The child of `parent` of this kind and name, or NO_INDEX.
  Index child(Index parent, unsigned int kind, Index name) const;
  // Numbers the entries in pre-order, with an explicit stack: a deep
  // document makes a deep summary.
  void numberEntries();
  // Fills namedFrom_ and elementsByName_ for a name table of `names`
  // entries, once the entries are numbered.
  void groupByName(Index names);
  // Adds to `found` the element entries below those of `from` (in
  // pre-order) whose names pass `filter`, a test of elements of a name.
  void descendantsNamed(const FastXDMDocument &document, const std::vector<Index> &from,
                        FastXDMRecordFilter &filter, std::vector<Index> &found) const;

  std::vector<Entry> entries_;
  std::vector<Index> order_;
  // The element entries of each name-table entry, in pre-order: those of
  // name n are elementsByName_[namedFrom_[n]] to
  // elementsByName_[namedFrom_[n + 1] - 1]. A descendant step of a name
  // test looks at the entries of the names that pass, not at every entry
  // below those it starts from (a document's recursive structures make
  // many paths).
  std::vector<Index> namedFrom_;
  std::vector<Index> elementsByName_;
  static std::atomic<bool> enabled_;
};

#endif
