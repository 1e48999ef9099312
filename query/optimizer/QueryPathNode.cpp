// QueryPathNode: links, merging, marks and the printed form of path trees.

#include "events/QueryPathNode.hpp"

#include "axis/NodeTest.hpp"
#include "items/Node.hpp"
#include "utils/UTF8Str.hpp"

// Builds, merges and prints the trees that record which document nodes a query reaches. A node
// combines an optional node test with a type saying how it hangs under its parent, and the
// children of a node form a doubly linked list. Edits go through appendChild, which unlinks a node
// from its old parent, merges it into an equal sibling where there is one, and returns the
// survivor, so callers must go on with the returned pointer. The mark methods use it to add
// catch-all children, and deleting a node deletes its whole subtree.
QueryPathNode::QueryPathNode(const NodeTest *nodeTest, Type type, xercesc::MemoryManager *mm)
  : type_(type),
    nodeTest_(nodeTest),
    parent_(0),
    nextSibling_(0),
    prevSibling_(0),
    firstChild_(0),
    lastChild_(0),
    mm_(mm)
{
}

QueryPathNode::~QueryPathNode()
{
  QueryPathNode *child = firstChild_;
  while(child != 0) {
    QueryPathNode *next = child->nextSibling_;
    delete child;
    child = next;
  }
}

bool QueryPathNode::isWildcardURI() const
{
  // A null test counts as a wildcard and is checked first, which lets getURI skip the dereference
  // in that case.
  return nodeTest_ == 0 || nodeTest_->getItemType() != 0 || nodeTest_->getNamespaceWildcard();
}

bool QueryPathNode::isWildcardName() const
{
  return nodeTest_ == 0 || nodeTest_->getItemType() != 0 || nodeTest_->getNameWildcard();
}

bool QueryPathNode::isWildcardNodeType() const
{
  return nodeTest_ == 0 || nodeTest_->getItemType() != 0 || nodeTest_->getTypeWildcard() ||
    (nodeTest_->isNodeTypeSet() && nodeTest_->getNodeType() != Node::element_string);
}

bool QueryPathNode::isWildcard() const
{
  if(nodeTest_ == 0 || nodeTest_->getItemType() != 0 || nodeTest_->getNamespaceWildcard() ||
     nodeTest_->getNameWildcard() || nodeTest_->getTypeWildcard())
    return true;
  // Under these types a test for another kind than element counts as a wildcard even with a fixed
  // name; under the attribute types it does not.
  switch(type_) {
  case CHILD:
  case DESCENDANT:
  case ROOT:
    return nodeTest_->getNodeType() != Node::element_string;
  default:
    return false;
  }
}

const XMLCh *QueryPathNode::getURI() const
{
  return isWildcardURI() ? 0 : nodeTest_->getNodeUri();
}

const XMLCh *QueryPathNode::getName() const
{
  return isWildcardName() ? 0 : nodeTest_->getNodeName();
}

QueryPathNode *QueryPathNode::getRoot() const
{
  const QueryPathNode *n = this;
  while(n->parent_ != 0)
    n = n->parent_;
  return const_cast<QueryPathNode *>(n);
}

QueryPathNode *QueryPathNode::appendChild(QueryPathNode *child)
{
  if(child->parent_ == this)
    return child;
  if(child->parent_ != 0)
    child->parent_->removeChild(child, false);

  // On a match the passed node is deleted and its children move over, merging level by level:
  // adding a/c beside an existing a/b leaves one a with children b and c.
  for(QueryPathNode *existing = firstChild_; existing != 0; existing = existing->nextSibling_) {
    if(existing->equals(child)) {
      existing->stealChildren(child);
      delete child;
      return existing;
    }
  }

  child->parent_ = this;
  child->prevSibling_ = lastChild_;
  child->nextSibling_ = 0;
  if(lastChild_ != 0)
    lastChild_->nextSibling_ = child;
  else
    firstChild_ = child;
  lastChild_ = child;
  return child;
}

void QueryPathNode::removeChild(QueryPathNode *child, bool deleteChild)
{
  // The list ends are moved first, while the child still holds the links to its neighbours.
  if(firstChild_ == child)
    firstChild_ = child->nextSibling_;
  if(lastChild_ == child)
    lastChild_ = child->prevSibling_;
  if(child->prevSibling_ != 0)
    child->prevSibling_->nextSibling_ = child->nextSibling_;
  if(child->nextSibling_ != 0)
    child->nextSibling_->prevSibling_ = child->prevSibling_;

  if(deleteChild) {
    delete child;
  }
  else {
    // Cleared links make the child a root of its own, ready for another appendChild.
    child->parent_ = 0;
    child->nextSibling_ = 0;
    child->prevSibling_ = 0;
  }
}

void QueryPathNode::stealChildren(QueryPathNode *other)
{
  // appendChild unlinks each child from `other` first, so the first child
  // changes on every round.
  while(other->firstChild_ != 0)
    appendChild(other->firstChild_);
}

void QueryPathNode::markSubtreeValue()
{
  // Attributes have no subtree, so there is nothing to add.
  if(type_ == ATTRIBUTE || type_ == DESCENDANT_ATTR) return;
  appendChild(new (mm_) QueryPathNode(0, DESCENDANT, mm_));
}

void QueryPathNode::markSubtreeResult()
{
  if(type_ == ATTRIBUTE || type_ == DESCENDANT_ATTR) return;
  // Unlike markSubtreeValue, this also asks for the attributes of the descendants.
  appendChild(new (mm_) QueryPathNode(0, DESCENDANT_ATTR, mm_));
  appendChild(new (mm_) QueryPathNode(0, DESCENDANT, mm_));
}

static const char *typeName(QueryPathNode::Type type)
{
  switch(type) {
  case QueryPathNode::ATTRIBUTE: return "attribute";
  case QueryPathNode::CHILD: return "child";
  case QueryPathNode::DESCENDANT: return "descendant";
  case QueryPathNode::DESCENDANT_ATTR: return "descendant-attr";
  case QueryPathNode::ROOT: return "root";
  }
  return "UNKNOWN";
}

std::string QueryPathNode::toString(int indent) const
{
  std::string in;
  for(int i = 0; i < indent; ++i)
    in += "  ";

  std::string s = in + "<" + typeName(type_);

  if(isWildcardURI())
    s += " uri=\"*\"";
  else if(nodeTest_->getNodeUri() != 0)
    s += std::string(" uri=\"") + UTF8Str(nodeTest_->getNodeUri()).str() + "\"";
  else
    s += " uri=\"\"";

  if(isWildcardName())
    s += " name=\"*\"";
  else if(nodeTest_->getNodeName() != 0)
    s += std::string(" name=\"") + UTF8Str(nodeTest_->getNodeName()).str() + "\"";
  else
    s += " name=\"\"";

  if(isWildcardNodeType())
    s += " nodeType=\"*\"";

  if(firstChild_ == 0) {
    s += "/>\n";
  }
  else {
    s += ">\n";
    for(const QueryPathNode *c = firstChild_; c != 0; c = c->nextSibling_)
      s += c->toString(indent + 1);
    s += in + "</" + typeName(type_) + ">\n";
  }
  return s;
}

bool QueryPathNode::equals(const QueryPathNode *other) const
{
  // Two tests are equal when each is a subset of the other; the types must match as well.
  return type_ == other->type_ &&
    NodeTest::isSubsetOf(nodeTest_, other->nodeTest_) &&
    NodeTest::isSubsetOf(other->nodeTest_, nodeTest_);
}

bool QueryPathNode::isSubsetOf(const QueryPathNode *other) const
{
  // The type is left out on purpose of the comparison: a CHILD and a DESCENDANT with the same test
  // are subsets of each other.
  return NodeTest::isSubsetOf(nodeTest_, other->nodeTest_);
}
