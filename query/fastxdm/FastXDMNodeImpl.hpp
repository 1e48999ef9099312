// FastXDMNodeImpl: the node item of one document, element, text, comment
// or processing-instruction record of a finished FastXDMDocument. Items are
// made afresh for every visit (axes, parent, root) and never cached; two
// items of one record are equal but different objects. An item that only
// one holder keeps may be renewed for another record (renew, below).
//
// The same unit holds the typed value of list types (shared with the
// attribute items), the record filters that apply a NodeTest while an axis
// walks (FastXDMAxis.hpp), and the document order of all three FastXDM node
// items.
#ifndef VINTREL_FASTXDM_FASTXDMNODEIMPL_HPP
#define VINTREL_FASTXDM_FASTXDMNODEIMPL_HPP

#include <cstdint>
#include <typeinfo>

#include "fastxdm/FastXDMDocument.hpp"
#include "items/Node.hpp"
#include "memory/SmallObjectPool.hpp"
#include "runtime/Sequence.hpp"

struct ErrorSite;

XERCES_CPP_NAMESPACE_BEGIN
class DatatypeValidator;
XERCES_CPP_NAMESPACE_END

class FastXDMAttributeNodeImpl;
class FastXDMNamespaceNodeImpl;

class FastXDMNodeImpl : public Node
{
public:
  typedef RefCountPointer<const FastXDMNodeImpl> Ptr;

  // The interface key, recognised by address.
  static const XMLCh fastxdm_string[];

  // `node` must not be null nor a KIND_END record.
  FastXDMNodeImpl(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *node);
  ~FastXDMNodeImpl() override;

  const FastXDMDocument::Ptr &getDocument() const { return document_; }
  const FastXDMDocument::Node *getNode() const { return node_; }

  // Whether `slot` holds the only reference to an item of this class (not
  // of a subclass) of `document`; it is then made the item of `node` in
  // place, which spares a loop that reads one node at a time making and
  // dropping an item per node. No holder can tell: an item that nobody
  // else references is never seen again. `node` as for the constructor.
  static bool renew(Item::Ptr &slot, const FastXDMDocument *document, const FastXDMDocument::Node *node)
  {
    // The count first: it is all a reader that keeps its items looks at.
    const Item *item = slot.get();
    if(item == 0 || !item->hasOneHolder() || typeid(*item) != typeid(FastXDMNodeImpl)) return false;
    const FastXDMNodeImpl *same = static_cast<const FastXDMNodeImpl *>(item);
    if(same->document_.get() != document) return false;
    const_cast<FastXDMNodeImpl *>(same)->node_ = node;
    return true;
  }

  VINTREL_NODE_OVERRIDES
  bool hasDescendant(const Node *other, const DynamicContext *context) const override;

  // The items of a list-typed value, in token order.
  static Sequence getListTypeTypedValue(const XMLCh *value, const xercesc::DatatypeValidator *dtv,
                                        const DynamicContext *context);

  // The document order of any two FastXDM node items: the element, its
  // attributes, its namespace nodes, then its children; trees order by
  // their document objects, parentless namespace nodes first. A node of
  // another document model comes after every FastXDM node.
  // Each form reads a's place from its own class, without an interface
  // look-up; b's takes one look-up per class tried, its own first.
  static bool fastxdmLessThan(const FastXDMNodeImpl *a, const Node::Ptr &b);
  static bool fastxdmLessThan(const FastXDMAttributeNodeImpl *a, const Node::Ptr &b);
  static bool fastxdmLessThan(const FastXDMNamespaceNodeImpl *a, const Node::Ptr &b);

  // Node items are made and dropped for every node a path visits.
  VINTREL_SMALL_OBJECT_POOLED

protected:
  virtual void getTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const;

private:
  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Node *node_;
};

// A new item for the record when it passes `test` (null: every record),
// else null.
Item::Ptr filterNodeRecord(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *node,
                           const NodeTest *test, DynamicContext *context);

// A step's NodeTest read once for a walk over node records. The tests of
// most paths (every node, elements of one name or of any name, text nodes)
// are answered from the record, and an item is made only for a record that
// passes; an element name is compared as text once per name-table entry
// met, then by the entry's index. Other tests go through filterNodeRecord.
class FastXDMRecordFilter
{
public:
  // Borrows `test` (null: every record passes).
  explicit FastXDMRecordFilter(const NodeTest *test);

  // Whether passes() answers the test; otherwise filterNodeRecord must.
  bool answersFromRecord() const { return mode_ != GENERAL; }
  // What filterNodeRecord's answer would be (an item or none), for a test
  // that answersFromRecord.
  bool passes(const FastXDMDocument &document, const FastXDMDocument::Node *node)
  {
    switch(mode_) {
    case ALL: return true;
    case ELEMENT: return node->kind == FastXDMDocument::KIND_ELEMENT;
    case NAMED_ELEMENT:
      return node->kind == FastXDMDocument::KIND_ELEMENT && nameMatches(document, node->data.elem.name);
    default: return node->kind == FastXDMDocument::KIND_TEXT;
    }
  }

  // The first record that passes from `cursor` on, looking at records of
  // a level above `level` and at most `budget` of them; `cursor` moves
  // past it. Null when none passed: `cursor` is then null at the first
  // record of `level` or less, else where the budget ran out. Only for a
  // test that answersFromRecord.
  const FastXDMDocument::Node *scanDeeper(const FastXDMDocument &document, const FastXDMDocument::Node *&cursor,
                                          unsigned int level, unsigned int budget);
  // When the last scanDeeper found its record through the name index and
  // `cursor` is where it left the scan: the rest of that range, the
  // records the next calls find first (those past the ancestor's subtree
  // excluded). False otherwise.
  bool indexedAhead(const FastXDMDocument::Node *cursor, const FastXDMDocument::Index *&from,
                    const FastXDMDocument::Index *&to) const
  {
    if(cursor == 0 || cursor != rangeCursor_) return false;
    from = rangeFrom_;
    to = rangeTo_;
    return true;
  }
  // The number of records that scanDeeper would still find from `cursor`
  // on, counted without visiting them, or -1 when it cannot tell without
  // the visits. `cursor` is left alone.
  long long countDeeper(const FastXDMDocument &document, const FastXDMDocument::Node *cursor, unsigned int level);

  // The records of the one name-table entry an element name test passes
  // that lie below `root`, as bounds into the document's index of
  // elements by name (see FastXDMDocument::elementsByName), in document
  // order; false when the test is not answered that way in `document` (a
  // small document, a test that several entries pass, not a name test).
  bool indexedBelow(const FastXDMDocument &document, const FastXDMDocument::Node *root,
                    const FastXDMDocument::Index *&from, const FastXDMDocument::Index *&to);

  // Whether the name of `attribute` passes the name part of the test,
  // remembered per name-table entry as an element's is.
  bool attributeNamePasses(const FastXDMDocument &document, const FastXDMDocument::Attribute *attribute)
  {
    return nameMatches(document, attribute->name);
  }

  // Name-table entries below this are remembered once compared.
  static const unsigned int REMEMBERED = 128;
  // What the name comparisons learned of one document's name table: the
  // entries below REMEMBERED compared so far, and those that passed. Only
  // the document's own entries and the test decide them, so a later walk
  // with the same test over the same document may start from them.
  struct Learned {
    uint64_t known[REMEMBERED / 64];
    uint64_t matched[REMEMBERED / 64];
  };
  // A filter that starts from what `kept`, a filter of the same test,
  // learned over the document of the walks to come: its name comparisons
  // and its choice of the element index. It is a copy, which is cheaper
  // than reading the test again.
  static FastXDMRecordFilter recalled(const FastXDMRecordFilter &kept)
  {
    FastXDMRecordFilter filter(kept);
    filter.rangeCursor_ = 0;
    filter.seekFrom_ = filter.seekTo_ = 0;
    filter.learnedMore_ = false;
    return filter;
  }
  // The one name-table entry of `document` whose elements pass a test of
  // elements of a name, when the document is large enough for scans to
  // find them through FastXDMDocument::elementsByName; else NO_INDEX
  // (another test, several entries or none). Chosen once per document,
  // as the scans below choose it.
  FastXDMDocument::Index indexedEntry(const FastXDMDocument &document)
  {
    if(indexedFor_ != &document) chooseIndexed(document);
    return indexedName_ >= 0 ? static_cast<FastXDMDocument::Index>(indexedName_) : FastXDMDocument::NO_INDEX;
  }

  // Whether the test is one of elements of a name; then passes() answers
  // an element whose name entry `learned()` knows from its bits alone.
  bool namesElements() const { return mode_ == NAMED_ELEMENT; }
  const Learned &learned() const { return learned_; }
  // Whether the filter holds what a recalled copy would not: it was read
  // from its test, or compared a name or chose the element index since
  // the last recall.
  bool learnedMore() const { return learnedMore_; }

private:
  enum Mode { ALL, ELEMENT, NAMED_ELEMENT, TEXT, GENERAL };

  bool nameMatches(const FastXDMDocument &document, FastXDMDocument::Index name)
  {
    if(name < REMEMBERED) {
      const uint64_t bit = uint64_t(1) << (name % 64);
      if(learned_.known[name / 64] & bit) return (learned_.matched[name / 64] & bit) != 0;
      learned_.known[name / 64] |= bit;
      learnedMore_ = true;
      if(!compareName(document.getName(name))) return false;
      learned_.matched[name / 64] |= bit;
      return true;
    }
    return compareName(document.getName(name));
  }
  bool compareName(const FastXDMDocument::Name &name) const;

  // In documents of this many records or more, an element name test
  // that one name-table entry passes finds its records through
  // FastXDMDocument::elementsByName instead of a scan, and the test of any
  // element counts them there.
  static const unsigned int INDEXED_SCAN = 4096;
  // How many records ahead an indexed scan asks for the record it will
  // read then (and the line after it, where its first child and the
  // record after that mostly lie);
  // at half that distance, the record read in, it asks for the text of
  // the record's first child when that is a text node: the caller of a
  // descendant step mostly reads the content of what it finds, and texts
  // lie in the text store, away from the records.
  static const long SCAN_PREFETCH = 8;
  // The bounds of the records of the entry `test_` passes that lie from
  // `cursor` on below its ancestor of `level`; false when the test is not
  // answered that way in `document`.
  bool indexedRange(const FastXDMDocument &document, const FastXDMDocument::Node *cursor, unsigned int level,
                    const FastXDMDocument::Index *&from, const FastXDMDocument::Index *&to);
  // Chooses indexedName_ for `document`.
  void chooseIndexed(const FastXDMDocument &document);

  // The document indexedName_ is for (null: not yet chosen), and the one
  // entry the test passes in it: NONE_PASS, EVERY_ELEMENT for the test of
  // any element, or SCAN for a scan.
  static const long long NONE_PASS = -1, SCAN = -2, EVERY_ELEMENT = -3;
  const FastXDMDocument *indexedFor_;
  long long indexedName_;
  // The rest of the range last used, for a scan that goes on from
  // rangeCursor_ below the ancestor of rangeLevel_ (null: none).
  const FastXDMDocument::Node *rangeCursor_;
  unsigned int rangeLevel_;
  const FastXDMDocument::Index *rangeFrom_, *rangeTo_;
  // Where indexedRange's last search found its range (null: none yet),
  // and the ancestor and the end of the subtree it was for: the walks ask
  // for the ranges below records in document order, so the next search
  // starts there, and a cursor that lies in the same subtree (a scan that
  // went on past a nested record) has the same ancestor, found without
  // walking up to it, and its range ends where the last one did.
  const FastXDMDocument::Index *seekFrom_, *seekTo_;
  FastXDMDocument::Index seekRoot_, seekEnd_;
  unsigned int seekLevel_;

  const NodeTest *test_;
  Mode mode_;
  Learned learned_;
  bool learnedMore_;
};

Item::Ptr filterAttributeRecord(const FastXDMDocument::Ptr &document, const FastXDMDocument::Attribute *attr,
                                const NodeTest *test, DynamicContext *context);
// Whether a name-table entry passes the name part of `test` (local name and
// namespace URI, each maybe a wildcard).
bool fastxdmNameMatches(const FastXDMDocument::Name &name, const NodeTest *test);
// The one text node below a record (the empty text for none), or null for
// several.
const XMLCh *fastxdmSoleText(const FastXDMDocument::Node *node);
// The text that is the whole typed value, as one untypedAtomic, of a
// FastXDM text node or element of xs:untyped with one text (the empty text
// for none), or of a node of another model that reads it in place
// (Node::untypedText); null for any other item, whose typed value must be
// asked for.
const XMLCh *fastxdmUntypedText(const Item *item);
// The same for the record `record` of `document`.
const XMLCh *fastxdmUntypedText(const FastXDMDocument &document, const FastXDMDocument::Node *record);
// Whether an element record is of xs:untyped, and an attribute of
// xs:untypedAtomic: their typed value is then their text, untyped.
bool fastxdmIsUntypedElement(const FastXDMDocument &document, const FastXDMDocument::Node *record);
bool fastxdmIsUntypedAttribute(const FastXDMDocument &document, const FastXDMDocument::Attribute *attribute);
bool filterNamespaceNode(const Node::Ptr &node, const NodeTest *test, DynamicContext *context);

// How a search of a node's string value ended.
enum FastXDMTextSearch { FASTXDM_TEXT_FOUND, FASTXDM_TEXT_ABSENT, FASTXDM_TEXT_DECLINED };
// Whether the string value of `node` holds `search` (`length` code units,
// at least one), looked for in the texts of its subtree where they are
// stored, without joining them: a match may run across several texts.
// With `atomized`, the node stands for its typed value, so that only
// nodes whose typed value is their string value (elements of xs:untyped
// or xs:anyType, untyped attributes, documents, texts, comments,
// processing instructions) are
// searched; others decline, as do nodes of other models.
FastXDMTextSearch fastxdmSearchStringValue(const Node *node, const XMLCh *search, size_t length, bool atomized);
// The same search of the string value of `record` of `document`, for a
// walk that reaches records without making their nodes.
FastXDMTextSearch fastxdmSearchRecordStringValue(const FastXDMDocument &document, const FastXDMDocument::Node *record,
                                                 const XMLCh *search, size_t length, bool atomized);

// The typed value of a simple-typed text of an element or attribute:
// untypedAtomic for the untyped annotations, the validator's list or atomic
// value otherwise. Shared by the element and attribute items.
Sequence fastxdmSimpleTypedValue(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                 const xercesc::DatatypeValidator *dtv, const DynamicContext *context);
// Raises the ItemException of an annotation that the document cache knows
// neither as a simple nor as a complex type, at `site`.
[[noreturn]] void fastxdmUnknownType(const ErrorSite &site, const XMLCh *typeURI, const XMLCh *typeName,
                                     const DynamicContext *context);

#endif
