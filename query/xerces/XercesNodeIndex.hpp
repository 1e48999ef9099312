// XercesNodeIndex: the nodes of a DOM document's tree in document order,
// made once by one walk of the tree and kept by the document's resolver
// (XercesURIResolver.hpp) while the document goes unchanged. It answers
// a node's place in document order and the end of its subtree without a
// walk to the root, and lists the elements of each name in document
// order, so that a descendant step by name reads the elements of that
// name below its context node instead of walking the subtree, and a child
// step the children of its context node by their places. Nodes
// outside the document's tree (in trees without the document node above
// them) are not in it; attributes and namespace nodes neither: they stand
// where their owner element stands. Each element's attributes (but its
// namespace declarations) are kept in a table of their own, with their
// names and values, so that an attribute step and the value of an
// attribute read the table instead of the DOM's attribute map and nodes.
//
// The DOM counts its changes per document (DOMDocumentImpl::changes);
// an index made at another count is stale, and the resolver makes a new
// one the next time it is asked for it.
#ifndef VINTREL_XERCES_XERCESNODEINDEX_HPP
#define VINTREL_XERCES_XERCESNODEINDEX_HPP

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMNode.hpp>

#include "runtime/ReferenceCounted.hpp"
#include "xerces/XercesReadAhead.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocumentImpl;
XERCES_CPP_NAMESPACE_END

class XercesNodeIndex
{
public:
  typedef uint32_t Position;
  static constexpr Position NONE = ~Position(0);

  // Walks the tree of `document`. Answers null for a document that is not
  // the DOM's own implementation (it counts no changes), or whose tree has
  // more nodes than a Position counts.
  static XercesNodeIndex *make(const xercesc::DOMDocument *document);

  // Makes the index of a fresh document while its builder makes the nodes,
  // in document order, instead of walking the finished tree: each node is
  // read while it is still in the cache, and the walk over the whole tree
  // is saved. The builder says each node as it joins the tree (open for
  // the document and elements, whose content follows until close; leaf
  // for the others). An element's attributes are read from its map when
  // the next node comes (or at the finish), so that the table is the one a
  // walk reads. Whatever this cannot follow (a node not at the end of the
  // tree, an attribute given to an element whose content began, more
  // nodes than a Position counts) gives the index up: finish answers null,
  // and the caller walks the tree instead.
  class Builder
  {
  public:
    // Starts with the document node; inactive for a document that is not
    // the DOM's own implementation.
    explicit Builder(const xercesc::DOMDocument *document);
    ~Builder();
    bool active() const { return index_ != 0; }
    void open(const xercesc::DOMNode *node);
    void leaf(const xercesc::DOMNode *node);
    // Closes the latest open node; the document's close is the finish.
    void close();
    // Says that an element of the tree was given a type annotation.
    void typedElement()
    {
      if(index_ != 0) index_->typedElements_ = true;
    }
    // Whether `element` still takes attributes: it is the last node added.
    bool takesAttributes(const xercesc::DOMNode *element) const { return pending_ == element && element != 0; }
    void giveUp();
    // The index, once the document node is the only one left open, with
    // the document's count of changes as it stands now; null when given up.
    // The builder is inactive afterwards.
    XercesNodeIndex *finish();

  private:
    void add(const xercesc::DOMNode *node);

    XercesNodeIndex *index_;
    // The places of the open nodes, the document first.
    std::vector<Position> open_;
    // The last element added, whose attributes are read next.
    const xercesc::DOMNode *pending_;
  };

  // Whether the document changed since the index was made.
  bool stale() const;
  // Whether no element of the tree has a type annotation, so that the
  // typed value of each is its string value as xs:untypedAtomic and its
  // DOM node need not be asked: known of a tree its builder indexed and
  // said no annotation to, not of one the index walked (false).
  bool untypedElements() const { return !typedElements_; }
  // Whether an element or attribute of the tree has a namespace or an
  // element declares one: without any, no element of the tree has a
  // namespace in scope but the implicit xml one.
  bool namespaced() const { return namespaced_; }
  // Whether the tree holds an entity reference, whose children the index
  // places as its parent's.
  bool entityReferences() const { return entityReferences_; }
  // A number no other index of this process has.
  uint64_t serial() const { return serial_; }

  // The place of `node` in document order, or NONE when it is not in the
  // tree (an attribute, a namespace node, a node of another tree).
  Position position(const xercesc::DOMNode *node) const;
  // One past the last descendant of the node at `p`.
  Position end(Position p) const { return ends_[p]; }
  const xercesc::DOMNode *node(Position p) const { return nodes_[p]; }
  xercesc::DOMNode::NodeType kind(Position p) const { return static_cast<xercesc::DOMNode::NodeType>(kinds_[p]); }
  Position size() const { return static_cast<Position>(nodes_.size()); }
  // The tables of end(), kind(), nameAt() and node(), by place: a walk that knows
  // a place before it reads it asks for its entries there.
  const Position *ends() const { return ends_.data(); }
  const uint8_t *kinds() const { return kinds_.data(); }
  const Position *names() const { return names_.data(); }
  const xercesc::DOMNode *const *nodes() const { return nodes_.data(); }
  // Asks for the entries of the node at `p` in the tables, which mostly
  // hold its first children's in the same lines: its end, kind, name and
  // DOM node, and with `attributes` its entry of the first attribute.
  void askForEntries(Position p, bool attributes) const
  {
    xercesreadahead::askFor(&ends_[p]);
    xercesreadahead::askFor(&kinds_[p]);
    xercesreadahead::askFor(&names_[p]);
    xercesreadahead::askFor(&nodes_[p]);
    if(attributes) xercesreadahead::askFor(&attributeFirst_[p]);
  }
  // Asks for the attributes of the node at `p` and those after them, which
  // its first children mostly own; reads its entry of the first attribute.
  void askForAttributes(Position p) const
  {
    const Position first = attributeFirst_[p];
    if(first < attributes_.size()) xercesreadahead::askFor(attributes_.data() + first);
  }

  // The name of the elements of a local name and namespace URI (null or
  // empty for none), or NONE when the tree has none.
  Position name(const XMLCh *uri, const XMLCh *localName) const;
  // The name of the element at `p` (NONE for other nodes).
  Position nameAt(Position p) const { return names_[p]; }
  // The local name and namespace URI (null or empty for none) of `name`,
  // as the DOM gave them for its first element.
  const XMLCh *localName(Position name) const { return listNames_[name].localName; }
  const XMLCh *namespaceURI(Position name) const { return listNames_[name].uri; }
  // The places of the elements of `name` in document order.
  const std::vector<Position> &elements(Position name) const { return lists_[name]; }
  // Their nodes, in the same order: a step reads them one after the other
  // instead of looking each up among all the nodes.
  const std::vector<const xercesc::DOMNode *> &elementNodes(Position name) const { return listNodes_[name]; }

  // Where the last searches of the texts below elements of a few names
  // stood in their names' lists (XercesNodeImpl::searchStringValue), one
  // slot per name by its number: the name in the high half, the place in
  // its list in the low half, NO_SEARCH for none. A search of the element
  // after the one a slot holds is taken for one of a walk over the list in
  // document order, which asks ahead for what the searches of the next
  // elements read. Read and written without order between threads: the
  // caller checks what a slot holds against the list.
  static constexpr size_t SEARCH_SLOTS = 4;
  static constexpr uint64_t NO_SEARCH = ~uint64_t(0);
  uint64_t lastSearch(Position name) const
  {
    return lastSearches_[name % SEARCH_SLOTS].load(std::memory_order_relaxed);
  }
  void setLastSearch(Position name, uint64_t at) const
  {
    lastSearches_[name % SEARCH_SLOTS].store(at, std::memory_order_relaxed);
  }

  // An attribute of an element, as the attribute axis gives it.
  struct Attribute {
    const xercesc::DOMNode *node;
    const XMLCh *localName;
    // Null for no namespace.
    const XMLCh *uri;
    // The text of the value, copied from the DOM into the index: the
    // values of an element's attributes, and of the elements after it, lie
    // together instead of each in its own place on the DOM's heap.
    const XMLCh *value;
    // Whether its typed value is its text as xs:untypedAtomic (no schema
    // or DTD type).
    bool untyped;
  };
  // The attributes of the node at `p` are those from attributeBegin(p)
  // before attributeEnd(p) (none for nodes other than elements).
  Position attributeBegin(Position p) const { return attributeFirst_[p]; }
  Position attributeEnd(Position p) const { return attributeFirst_[p + 1]; }
  const Attribute &attribute(Position a) const { return attributes_[a]; }
  // What holds the texts of the attribute values: a value made of one
  // keeps it, and reads the text where it is, also after the index is
  // dropped.
  const ReferenceCounted *attributeTexts() const { return texts_.get(); }

  // The places, in document order, of the elements whose attribute of the
  // name `uri` and `localName` (null or empty uri: no namespace) has the
  // untyped value `value` of `length` units, into `owners`. False, with
  // `owners` untouched, when an attribute of that name has a type from a
  // schema or DTD: its typed value is then no text to compare this way.
  // The values of a name are hashed when it is first asked for, and the
  // table kept with the index.
  bool attributeOwners(const XMLCh *uri, const XMLCh *localName, const XMLCh *value, size_t length,
                       std::vector<Position> &owners) const;

private:
  explicit XercesNodeIndex(const xercesc::DOMDocumentImpl *document);
  // Whether the index is full: one more node or attribute could not be
  // counted.
  bool full() const { return nodes_.size() >= NONE - 1 || attributes_.size() >= NONE - 1; }
  // Adds a node; an element's attributes with it when `withAttributes`.
  void add(const xercesc::DOMNode *node, bool withAttributes);
  void addElement(const xercesc::DOMNode *node, Position p);
  // Adds the attributes to the table, their values copied into `texts_`.
  void addAttributes(const xercesc::DOMNode *element);
  // The hash of positions, the table's end, and the values' pointers into
  // `texts_`, after the last node.
  void finishTables();
  void buildPositions();

  const xercesc::DOMDocumentImpl *document_;
  int changes_;
  bool typedElements_;
  bool namespaced_ = false;
  bool entityReferences_ = false;
  uint64_t serial_;
  std::vector<const xercesc::DOMNode *> nodes_;
  std::vector<Position> ends_;
  std::vector<uint8_t> kinds_;
  std::vector<Position> names_;
  // Per node the first of its attributes, and one past the last node the
  // end of the table.
  std::vector<Position> attributeFirst_;
  std::vector<Attribute> attributes_;
  // The texts of the attribute values, one after the other, each ended by
  // a null.
  struct Texts : ReferenceCounted {
    std::vector<XMLCh> units;
  };
  RefCountPointer<Texts> texts_;
  // While the table is made: where each attribute's value starts in
  // `texts_` (which grows and moves), or NO_TEXT for none.
  static constexpr size_t NO_TEXT = ~size_t(0);
  std::vector<size_t> valueAt_;
  // An open-addressed table from node to position: slots of positions,
  // NONE when empty, found by the node's address.
  std::vector<Position> slots_;
  size_t mask_;
  // The element lists by name; the DOM pools a document's names, so that
  // the pair of its pointers finds the list without comparing text.
  std::vector<std::vector<Position>> lists_;
  std::vector<std::vector<const xercesc::DOMNode *>> listNodes_;
  // The lists by the text of their names (the DOM's own strings, null for
  // no namespace), found without making strings of the asked name.
  struct NameText {
    const XMLCh *uri;
    const XMLCh *localName;
  };
  struct NameTextHash {
    size_t operator()(const NameText &n) const;
  };
  struct NameTextEqual {
    bool operator()(const NameText &a, const NameText &b) const;
  };
  std::unordered_map<NameText, size_t, NameTextHash, NameTextEqual> listByName_;
  // The name of each list.
  std::vector<NameText> listNames_;
  // The names asked for last, by the pointers of the texts asked with: a
  // step made again and again asks with the same texts, and finds its name
  // by comparing them with the list's name instead of by the hash. The
  // texts are compared as well as the pointers, so that an entry left by
  // texts since freed answers nothing wrong.
  struct RecentLookUp {
    const XMLCh *uri;
    const XMLCh *localName;
    Position name;
  };
  static constexpr size_t RECENT_LOOK_UPS = 16;
  mutable RecentLookUp recentLookUps_[RECENT_LOOK_UPS] = {};
  std::unordered_map<const XMLCh *, std::unordered_map<const XMLCh *, size_t>> listByPointers_;
  // The lists of the names met last, by the DOM's pointers: most elements
  // find theirs here during the walk, without the two look-ups above.
  struct RecentName {
    const XMLCh *localName;
    const XMLCh *uri;
    size_t list;
  };
  static constexpr size_t RECENT_NAMES = 64;
  RecentName recentNames_[RECENT_NAMES] = {};
  // The hashed values of one attribute name (see attributeOwners), made
  // in XercesNodeIndexValues.cpp.
  struct ValueTable;
  struct ValueTableDelete {
    void operator()(ValueTable *table) const;
  };
  const ValueTable &valueTable(const XMLCh *uri, const XMLCh *localName) const;
  mutable std::vector<std::unique_ptr<ValueTable, ValueTableDelete>> valueTables_;
  mutable std::atomic<uint64_t> lastSearches_[SEARCH_SLOTS] = {NO_SEARCH, NO_SEARCH, NO_SEARCH, NO_SEARCH};
};

#endif
