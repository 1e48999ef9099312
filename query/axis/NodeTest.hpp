// NodeTest: the node-selection part of a path step: a node kind, a
// namespace URI (given directly or through a prefix) and a local name, each
// of which may be a wildcard; or, instead, a full item type of a sequence
// type. Kinds are the Node kind constants, compared by address.
//
// A test owns its item type; copies get their own copy of it.
#ifndef VINTREL_AXIS_NODETEST_HPP
#define VINTREL_AXIS_NODETEST_HPP

#include <xercesc/util/XMemory.hpp>

#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "schema/SequenceType.hpp"

class DynamicContext;
class LocationInfo;
class StaticContext;
class StaticType;

class NodeTest : public xercesc::XMemory
{
public:
  // Applies a test to a stream of nodes.
  class FilterResult : public ResultImpl
  {
  public:
    // Borrows `nodeTest`; `toFilter` must yield nodes only.
    FilterResult(const LocationInfo *info, AdoptedResult toFilter, const NodeTest *nodeTest);
    virtual Item::Ptr next(DynamicContext *context);

  private:
    Result toFilter_;
    const NodeTest *nodeTest_;
  };

  // No kind, no name, no wildcard.
  NodeTest();
  // A null name sets the name and namespace wildcards; a null kind sets the
  // kind wildcard. The strings are borrowed.
  NodeTest(const XMLCh *nodeType, const XMLCh *uri = 0, const XMLCh *name = 0);
  // Copies every field; the copy owns a copy of the item type.
  NodeTest(const NodeTest *other);
  NodeTest(const NodeTest &other);
  NodeTest &operator=(const NodeTest &other);
  virtual ~NodeTest();

  // Null for every interface name.
  virtual void *getInterface(const XMLCh *name) const;

  // Resolves the prefix, applies the default element namespace to element
  // tests without a namespace, and turns simple item types into plain
  // tests. An unbound prefix raises [err:XPST0081].
  void staticResolution(StaticContext *context, const LocationInfo *location);

  // The kinds of node the test selects, exactly one of them; isExact when
  // the test accepts every node of those kinds.
  void getStaticType(StaticType &st, const StaticContext *context, bool &isExact,
                     const LocationInfo *location) const;

  // `node` must not be null.
  bool filterNode(const Node::Ptr &node, DynamicContext *context) const;
  Result filterResult(AdoptedResult toFilter, const LocationInfo *info) const;

  // Whether every node that this test accepts is accepted by `other`.
  bool isSubsetOf(const NodeTest *other) const;
  // The same; a null test accepts every node.
  static bool isSubsetOf(const NodeTest *a, const NodeTest *b);

  const XMLCh *getNodeName() const { return name_; }
  void setNodeName(const XMLCh *name) { name_ = name; }
  const XMLCh *getNodeUri() const { return uri_; }
  // Also clears the prefix-set flag.
  void setNodeUri(const XMLCh *uri)
  {
    uri_ = uri;
    usePrefix_ = false;
  }
  const XMLCh *getNodePrefix() const { return prefix_; }
  // Also sets the prefix-set flag.
  void setNodePrefix(const XMLCh *prefix)
  {
    prefix_ = prefix;
    usePrefix_ = true;
  }
  bool isNodePrefixSet() const { return usePrefix_; }
  const XMLCh *getNodeType() const { return type_; }
  void setNodeType(const XMLCh *type) { type_ = type; }
  bool isNodeTypeSet() const { return type_ != 0; }
  bool getNameWildcard() const { return wildcardName_; }
  void setNameWildcard(bool value = true) { wildcardName_ = value; }
  bool getNamespaceWildcard() const { return wildcardNamespace_; }
  void setNamespaceWildcard(bool value = true) { wildcardNamespace_ = value; }
  bool getTypeWildcard() const { return wildcardType_; }
  void setTypeWildcard(bool value = true) { wildcardType_ = value; }
  bool getHasChildren() const { return hasChildren_; }
  void setHasChildren(bool value = true) { hasChildren_ = value; }
  const SequenceType::ItemType *getItemType() const { return itemType_; }
  // Adopts `type`, deleting the one held before.
  void setItemType(SequenceType::ItemType *type);

private:
  bool checkNodeType(const Node::Ptr &node) const;
  bool checkNodeName(const Node::Ptr &node, DynamicContext *context) const;

  const XMLCh *name_;
  const XMLCh *uri_;
  const XMLCh *prefix_;
  const XMLCh *type_;
  bool wildcardName_;
  bool wildcardNamespace_;
  bool wildcardType_;
  bool usePrefix_;
  bool hasChildren_;
  SequenceType::ItemType *itemType_;
};

#endif
