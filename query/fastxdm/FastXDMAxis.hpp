// The FastXDM axis iterators: the lazy results of an axis step over a
// FastXDM node. Each walks the pointer-linked records of a finished
// document from a start record and delivers a node item for each candidate
// that passes the step's NodeTest (null: every node), read once per walk
// (FastXDMRecordFilter, FastXDMNodeImpl.hpp). Forward
// axes deliver in document order, reverse axes nearest first. Nothing is
// copied or sorted.
//
// FastXDMAxis is the base of the eleven record walks, which differ only in
// nextNode; the attribute, namespace and the two "ancestor-or-self from an
// attribute or namespace node" iterators stand alone. The node items'
// getAxisResult chooses which one serves an axis.
#ifndef VINTREL_FASTXDM_FASTXDMAXIS_HPP
#define VINTREL_FASTXDM_FASTXDMAXIS_HPP

#include <set>

#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"
#include "memory/XPath2Utils.hpp"

class NodeTest;

class FastXDMAxis : public ResultImpl
{
public:
  // Borrows `nodeTest`.
  FastXDMAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
              const FastXDMDocument::Node *node, const NodeTest *nodeTest);

  // Checks for an interruption once every INTERRUPT_EVERY candidates.
  Item::Ptr next(DynamicContext *context) override;

protected:
  static const unsigned int INTERRUPT_EVERY = 256;

  // The next candidate record, or null at the end.
  virtual const FastXDMDocument::Node *nextNode() = 0;
  // The next record that passes a test answered from the records, or null
  // at the end: by default candidates from nextNode through the filter.
  virtual const FastXDMDocument::Node *nextPassing(DynamicContext *context);

  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Node *node_;
  const NodeTest *nodeTest_;
  // nodeTest_ as read for the records of this walk.
  FastXDMRecordFilter filter_;
  // Candidates left before the next interruption check.
  unsigned int untilInterruptTest_;
};

// One record walk: the class, the member it adds and its construction.
#define VINTREL_FASTXDM_AXIS(Name, Members, Init)                                                            \
  class Name : public FastXDMAxis                                                                            \
  {                                                                                                          \
  public:                                                                                                    \
    Name(const LocationInfo *location, const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *node, \
         const NodeTest *nodeTest)                                                                           \
      : FastXDMAxis(location, document, node, nodeTest)                                                      \
    {                                                                                                        \
      Init                                                                                                   \
    }                                                                                                        \
                                                                                                             \
  protected:                                                                                                 \
    const FastXDMDocument::Node *nextNode() override;                                                        \
    Members                                                                                                  \
  };

VINTREL_FASTXDM_AXIS(FastXDMChildAxis, bool firstCall_;, firstCall_ = true;)
VINTREL_FASTXDM_AXIS(FastXDMAncestorAxis, , )
VINTREL_FASTXDM_AXIS(FastXDMAncestorOrSelfAxis, bool firstCall_;, firstCall_ = true;)
VINTREL_FASTXDM_AXIS(FastXDMParentAxis, , )
VINTREL_FASTXDM_AXIS(FastXDMFollowingSiblingAxis, , )
VINTREL_FASTXDM_AXIS(FastXDMPrecedingSiblingAxis, unsigned int startLevel_;, startLevel_ = node->level;)
// The level of the nearest ancestor not yet passed (all ones at level 0).
VINTREL_FASTXDM_AXIS(FastXDMPrecedingAxis, unsigned int ancestorLevel_;, ancestorLevel_ = node->level - 1;)
VINTREL_FASTXDM_AXIS(FastXDMSelfAxis, , )

#undef VINTREL_FASTXDM_AXIS

// Descendants (and with `self`, the node first): the records after the
// start of a deeper level, which a test answered from the records scans
// in a tight loop.
class FastXDMDescendantAxis : public FastXDMAxis
{
public:
  FastXDMDescendantAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                        const FastXDMDocument::Node *node, const NodeTest *nodeTest, bool self = false);

protected:
  const FastXDMDocument::Node *nextNode() override;
  const FastXDMDocument::Node *nextPassing(DynamicContext *context) override;

  unsigned int startLevel_;
  // The start record is still to be delivered.
  bool self_;
  // The next record to look at; null at the end.
  const FastXDMDocument::Node *cursor_;
};

class FastXDMDescendantOrSelfAxis : public FastXDMDescendantAxis
{
public:
  FastXDMDescendantOrSelfAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                              const FastXDMDocument::Node *node, const NodeTest *nodeTest)
    : FastXDMDescendantAxis(location, document, node, nodeTest, true)
  {
  }
};

// Following nodes; from an attribute or namespace node the walk starts
// with the owner element's first child.
class FastXDMFollowingAxis : public FastXDMAxis
{
public:
  FastXDMFollowingAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                       const FastXDMDocument::Node *node, const NodeTest *nodeTest);
  FastXDMFollowingAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                       const FastXDMDocument::Attribute *attribute, const NodeTest *nodeTest);
  FastXDMFollowingAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                       const FastXDMNamespaceNodeImpl *ns, const NodeTest *nodeTest);

protected:
  const FastXDMDocument::Node *nextNode() override;
  bool firstCall_;
};

// The attributes of an element that has some.
class FastXDMAttributeAxis : public ResultImpl
{
public:
  FastXDMAttributeAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                       const FastXDMDocument::Node *element, const NodeTest *nodeTest);
  Item::Ptr next(DynamicContext *context) override;

private:
  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Node *element_;
  const FastXDMDocument::Attribute *nextAttribute_;
  const NodeTest *nodeTest_;
};

// The in-scope namespaces of an element: nearest element first, each
// prefix once (the prefixes of element and attribute names count), the xml
// binding last and only once.
class FastXDMNamespaceAxis : public ResultImpl
{
public:
  FastXDMNamespaceAxis(const LocationInfo *location, const FastXDMNodeImpl::Ptr &node, const NodeTest *nodeTest);
  Item::Ptr next(DynamicContext *context) override;

private:
  // A new node for the binding when its prefix is new and it binds a URI.
  Node::Ptr makeIfNew(const XMLCh *prefix, const XMLCh *uri, const DynamicContext *context);
  const FastXDMDocument &document() const { return *document_.get(); }

  FastXDMNodeImpl::Ptr parent_;
  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Node *element_;
  const FastXDMDocument::Attribute *nextAttribute_;
  const FastXDMDocument::Namespace *nextNamespace_;
  unsigned int order_;
  const NodeTest *nodeTest_;
  unsigned int state_;
  std::set<const XMLCh *, XMLChSort> seenPrefixes_;
};

// An attribute, then its element and that element's ancestors.
class FastXDMAttributeAncestorOrSelfAxis : public ResultImpl
{
public:
  FastXDMAttributeAncestorOrSelfAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                                     const FastXDMDocument::Attribute *attribute, const NodeTest *nodeTest);
  Item::Ptr next(DynamicContext *context) override;

private:
  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Attribute *attribute_;
  const FastXDMDocument::Node *node_;
  const NodeTest *nodeTest_;
};

// A namespace node that has an owner, then the owner and its ancestors.
class FastXDMNamespaceAncestorOrSelfAxis : public ResultImpl
{
public:
  FastXDMNamespaceAncestorOrSelfAxis(const LocationInfo *location, const FastXDMNamespaceNodeImpl::Ptr &ns,
                                     const NodeTest *nodeTest);
  Item::Ptr next(DynamicContext *context) override;

private:
  FastXDMNamespaceNodeImpl::Ptr self_;
  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Node *node_;
  const NodeTest *nodeTest_;
};

// Walks from `node_` up through the ancestors, yielding those that pass.
Item::Ptr fastxdmNextAncestor(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *&node,
                              const NodeTest *test, DynamicContext *context);

#endif
