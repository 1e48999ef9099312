// QueryPathNode: one node of a projection path tree. The tree describes, for
// one document source of a query, which parts of its documents the query can
// reach; QueryPathTreeFilter drops everything else while a document is built.
//
// Each node stands for the document nodes reached from its parent's nodes
// along its own relation (its Type) that pass its node test. A null node
// test is a full wildcard.
//
// A node owns its children (destroying it destroys the subtree) but not its
// node test, which lives in the same memory manager as the tree. appendChild
// merges equal children, so callers must continue with the node it returns.

#ifndef QUERYPATHNODE_HPP
#define QUERYPATHNODE_HPP

#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMemory.hpp>

class NodeTest;

class QueryPathNode : public xercesc::XMemory
{
public:
  enum Type {
    ATTRIBUTE = 0,        // attributes of the parent's nodes
    CHILD = 1,            // children of the parent's nodes
    DESCENDANT = 2,       // descendants, at any depth, of the parent's nodes
    DESCENDANT_ATTR = 3,  // attributes of the parent's nodes and of all their descendants
    ROOT = 4              // a document node
  };

  // `nodeTest` is borrowed and may be null; children that this node creates
  // itself come from `mm`.
  QueryPathNode(const NodeTest *nodeTest, Type type,
                xercesc::MemoryManager *mm = xercesc::XMLPlatformUtils::fgMemoryManager);
  // Destroys the children, first to last; does not unlink this node from its
  // parent.
  virtual ~QueryPathNode();

  Type getType() const { return type_; }
  void setType(Type type) { type_ = type; }
  const NodeTest *getNodeTest() const { return nodeTest_; }

  QueryPathNode *getParent() const { return parent_; }
  QueryPathNode *getNextSibling() const { return nextSibling_; }
  QueryPathNode *getPreviousSibling() const { return prevSibling_; }
  QueryPathNode *getFirstChild() const { return firstChild_; }
  QueryPathNode *getLastChild() const { return lastChild_; }

  bool isWildcardURI() const;
  bool isWildcardName() const;
  // True also when the test names a node kind other than element.
  bool isWildcardNodeType() const;
  virtual bool isWildcard() const;

  // The test's namespace URI and local name, or null for a wildcard.
  const XMLCh *getURI() const;
  const XMLCh *getName() const;

  QueryPathNode *getRoot() const;

  // Adds `child` (adopted). When an equal child exists, `child`'s children
  // are merged into it, `child` is destroyed and the existing child is
  // returned; a child hanging under another parent is moved here.
  QueryPathNode *appendChild(QueryPathNode *child);
  // Unlinks `child`; destroys it with `deleteChild`, else leaves it as the
  // root of its own subtree.
  void removeChild(QueryPathNode *child, bool deleteChild);
  // Moves every child of `other` here, in order, merging equal children.
  void stealChildren(QueryPathNode *other);

  // The value of these nodes is needed: all their descendant nodes.
  virtual void markSubtreeValue();
  // These nodes are needed whole: descendants and the attributes of all.
  virtual void markSubtreeResult();

  // The printed subtree, for diagnostics.
  virtual std::string toString(int indent = 0) const;

  // Same type and node tests that accept the same nodes.
  virtual bool equals(const QueryPathNode *other) const;
  // Every node this test accepts is accepted by the other's test.
  virtual bool isSubsetOf(const QueryPathNode *other) const;

private:
  QueryPathNode(const QueryPathNode &);
  QueryPathNode &operator=(const QueryPathNode &);

  Type type_;
  const NodeTest *nodeTest_;
  QueryPathNode *parent_;
  QueryPathNode *nextSibling_;
  QueryPathNode *prevSibling_;
  QueryPathNode *firstChild_;
  QueryPathNode *lastChild_;
  xercesc::MemoryManager *mm_;
};

#endif
