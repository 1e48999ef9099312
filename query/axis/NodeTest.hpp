// NodeTest: the test of an axis step, by node kind, namespace URI and local
// name, each of which may be a wildcard; or, instead, by an item type.
// Kinds are the Node kind constants, compared by address.
#ifndef VINTREL_AXIS_NODETEST_HPP
#define VINTREL_AXIS_NODETEST_HPP

#include <xercesc/util/XMemory.hpp>

#include "schema/SequenceType.hpp"

class NodeTest : public xercesc::XMemory
{
public:
  // No kind, no name, no wildcard.
  NodeTest();
  // A null name sets the name and namespace wildcards (the URI is then
  // ignored); a null kind sets the kind wildcard. The strings are borrowed.
  NodeTest(const XMLCh *nodeType, const XMLCh *uri = 0, const XMLCh *name = 0);

  void setNodeName(const XMLCh *name) { name_ = name; }
  void setNodeUri(const XMLCh *uri) { uri_ = uri; }
  void setTypeWildcard() { wildcardType_ = true; }
  void setNameWildcard() { wildcardName_ = true; }

  const XMLCh *getNodeType() const { return type_; }
  bool isNodeTypeSet() const { return type_ != 0; }
  const XMLCh *getNodeName() const { return name_; }
  const XMLCh *getNodeUri() const { return uri_; }
  bool getNameWildcard() const { return wildcardName_; }
  bool getNamespaceWildcard() const { return wildcardNamespace_; }
  bool getTypeWildcard() const { return wildcardType_; }
  bool getHasChildren() const { return hasChildren_; }
  const SequenceType::ItemType *getItemType() const { return itemType_; }

  // Whether every node that `a` accepts is accepted by `b`. A null test
  // accepts everything.
  static bool isSubsetOf(const NodeTest *a, const NodeTest *b);

private:
  const XMLCh *type_;
  const XMLCh *uri_;
  const XMLCh *name_;
  bool wildcardName_;
  bool wildcardNamespace_;
  bool wildcardType_;
  bool hasChildren_;
  const SequenceType::ItemType *itemType_;
};

#endif
