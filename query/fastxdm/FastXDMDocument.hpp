// FastXDMDocument: the compact read-only tree of the default document
// model. It is an event handler: the events of one document, element or
// lone leaf node are stored in three flat arrays of fixed-size records, in
// document order: nodes, attributes and namespace bindings. While the
// document is built every link between records is an array index; endEvent
// appends the terminating records and turns every link into a pointer, and
// from then on nothing changes.
//
// The node items (FastXDMNodeImpl.hpp, FastXDMAttributeNodeImpl.hpp,
// FastXDMNamespaceNodeImpl.hpp) and the axes (FastXDMAxis.hpp) hold a
// counted pointer to the document and a raw pointer to one record, and
// navigate by pointer arithmetic over the records:
//  - the parent of a node of level L > 0 is the nearest earlier record of a
//    lower level; level 0 nodes have no parent;
//  - a node's children are the records after it of level L + 1 up to the
//    first record of level L or less, also chained by nextSibling;
//  - an element's attributes (and namespace bindings) are one run of
//    records owned by it, ended by a record of another owner;
//  - each non-empty array ends with a terminator: a KIND_END node record of
//    level 0, a sentinel attribute and a sentinel namespace with null owner.
//
// The arrays come from the memory manager given at construction and go back
// to it in the destructor: a document must not outlive that manager.
#ifndef VINTREL_FASTXDM_FASTXDMDOCUMENT_HPP
#define VINTREL_FASTXDM_FASTXDMDOCUMENT_HPP

#include <cstddef>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/ValueStackOf.hpp>

#include "events/EventHandler.hpp"
#include "runtime/ReferenceCounted.hpp"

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

  struct Node;
  struct Attribute;
  struct Namespace;

  // A link between records: an index while building (NO_INDEX for none),
  // a pointer (null for none) once the document is finished.
  template <class T>
  union Link {
    size_t index;
    T *ptr;
  };

  struct DocumentContent {
    const XMLCh *documentURI;
    const XMLCh *encoding;
  };
  struct ElementContent {
    Link<Attribute> firstAttribute;
    Link<Namespace> firstNamespace;
    const XMLCh *prefix;
    const XMLCh *uri;
    const XMLCh *localName;
    // Not interned: the sender passes strings that live as long as the
    // document (schema type names, static constants).
    const XMLCh *typeURI;
    const XMLCh *typeName;
  };
  struct LeafContent {
    const XMLCh *target;
    const XMLCh *value;
  };

  struct Node {
    unsigned int kind;
    unsigned int level;
    Link<Node> nextSibling;
    union {
      DocumentContent doc;
      ElementContent elem;
      LeafContent leaf;
    } data;
  };

  struct Attribute {
    Link<Node> owner;
    const XMLCh *prefix;
    const XMLCh *uri;
    const XMLCh *localName;
    const XMLCh *value;
    const XMLCh *typeURI;
    const XMLCh *typeName;
  };

  struct Namespace {
    Link<Node> owner;
    const XMLCh *prefix;
    // Null: an undeclaration.
    const XMLCh *uri;
  };

  static const size_t NO_INDEX = ~static_cast<size_t>(0);

  // Capacities 1000 nodes, 500 attributes, 5 namespace bindings. Borrows
  // `memMgr`.
  explicit FastXDMDocument(XPath2MemoryManager *memMgr);
  FastXDMDocument(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                  XPath2MemoryManager *memMgr);
  ~FastXDMDocument() override;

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

  // The parent record, or null for a node of level 0.
  static const Node *getParent(const Node *node);

  // Replays a stored node and its subtree. With preserveNS, the starting
  // element also gets every binding in scope on it; without preserveType,
  // annotations become xs:untyped and xs:untypedAtomic.
  static void toEvents(const Node *node, EventHandler *events, bool preserveNS, bool preserveType);
  static void toEvents(const Attribute *attr, EventHandler *events, bool preserveType);
  static void toEvents(const Namespace *ns, EventHandler *events);

private:
  FastXDMDocument(const FastXDMDocument &);
  FastXDMDocument &operator=(const FastXDMDocument &);

  // Doubles an array (at least one record from capacity 0) without
  // wrapping the 32-bit count.
  template <class T>
  void grow(T *&array, unsigned int &max, unsigned int num);
  // Moves an array into one of exactly `num` records.
  template <class T>
  void trim(T *&array, unsigned int &max, unsigned int num);
  void resizeNodes();
  void resizeAttributes();
  void resizeNamespaces();

  void flushText();
  Node *appendNode(unsigned int kind);
  void endNesting();
  unsigned int depth() const { return static_cast<unsigned int>(elementStack_.size()); }

  mutable xercesc::ValueStackOf<unsigned int> elementStack_;
  size_t prevSibling_;
  xercesc::XMLBuffer textBuffer_;
  bool textPending_;

  Node *nodes_;
  unsigned int numNodes_;
  unsigned int maxNodes_;
  Attribute *attributes_;
  unsigned int numAttributes_;
  unsigned int maxAttributes_;
  Namespace *namespaces_;
  unsigned int numNamespaces_;
  unsigned int maxNamespaces_;

  XPath2MemoryManager *memMgr_;
};

#endif
