// NodeTest: resolution, matching and the subset relation of node tests.
#include "axis/NodeTest.hpp"

#include <cassert>

#include "schema/StaticType.hpp"
#include "context/DynamicContext.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "memory/QualifiedName.hpp"
#include "memory/XPath2Utils.hpp"

// Decides whether a node passes a path step's test, either through plain fields (kind, namespace
// URI and local name, each with a wildcard flag) or through an owned item type, which takes
// precedence while it is set. staticResolution comes first: it settles the prefix and default
// namespace and folds simple item types into the plain fields. filterNode then judges single
// nodes, and FilterResult applies it to a stream as items are pulled. getStaticType and isSubsetOf
// describe the test without a node.
NodeTest::NodeTest()
  : name_(0), uri_(0), prefix_(0), type_(0),
    wildcardName_(false), wildcardNamespace_(false), wildcardType_(false),
    usePrefix_(false), hasChildren_(false), itemType_(0)
{
}

// A null name switches on both wildcards even when a URI is given: NodeTest(kind, uri, 0) stores
// the URI, but checkNodeName ignores it until setNamespaceWildcard(false) is called.
NodeTest::NodeTest(const XMLCh *nodeType, const XMLCh *uri, const XMLCh *name)
  : name_(name), uri_(uri), prefix_(0), type_(nodeType),
    wildcardName_(name == 0), wildcardNamespace_(name == 0), wildcardType_(nodeType == 0),
    usePrefix_(false), hasChildren_(false), itemType_(0)
{
}

NodeTest::NodeTest(const NodeTest *other) : NodeTest(*other)
{
}

NodeTest::NodeTest(const NodeTest &other)
  : xercesc::XMemory(other),
    name_(other.name_), uri_(other.uri_), prefix_(other.prefix_), type_(other.type_),
    wildcardName_(other.wildcardName_), wildcardNamespace_(other.wildcardNamespace_),
    wildcardType_(other.wildcardType_), usePrefix_(other.usePrefix_), hasChildren_(other.hasChildren_),
    itemType_(other.itemType_ != 0 ? new SequenceType::ItemType(*other.itemType_) : 0)
{
}

NodeTest &NodeTest::operator=(const NodeTest &other)
{
  if(this == &other) return *this;
  // The copy is made before the old item type is deleted, so if the allocation throws, this object
  // still holds its former state.
  SequenceType::ItemType *copy = other.itemType_ != 0 ? new SequenceType::ItemType(*other.itemType_) : 0;
  delete itemType_;
  itemType_ = copy;
  name_ = other.name_;
  uri_ = other.uri_;
  prefix_ = other.prefix_;
  type_ = other.type_;
  wildcardName_ = other.wildcardName_;
  wildcardNamespace_ = other.wildcardNamespace_;
  wildcardType_ = other.wildcardType_;
  usePrefix_ = other.usePrefix_;
  hasChildren_ = other.hasChildren_;
  return *this;
}

NodeTest::~NodeTest()
{
  delete itemType_;
}

void *NodeTest::getInterface(const XMLCh *) const
{
  return 0;
}

void NodeTest::setItemType(SequenceType::ItemType *type)
{
  // Setting the pointer already held must do nothing: deleting it first would leave itemType_
  // pointing at freed memory.
  if(type == itemType_) return;
  delete itemType_;
  itemType_ = type;
}

void NodeTest::staticResolution(StaticContext *context, const LocationInfo *location)
{
  // setNodeUri clears usePrefix_, so a second resolution does not look the prefix up again. This
  // precedes the default-namespace step so that a URI found for the prefix is not replaced.
  if(usePrefix_) setNodeUri(context->getUriBoundToPrefix(prefix_, location));

  if(!wildcardNamespace_ && !wildcardType_ && uri_ == 0 && type_ == Node::element_string)
    uri_ = context->getDefaultElementAndTypeNS();

  if(itemType_ == 0) return;
  itemType_->staticResolution(context, location);

  const QualifiedName *name = itemType_->getName();
  bool converted = true;
  switch(itemType_->getItemTestType()) {
  case SequenceType::ItemType::ELEMENT_TEST:
  case SequenceType::ItemType::ATTRIBUTE_TEST: {
    // The plain fields have no place for a schema type, so a test that names one stays an item
    // type and filterNode keeps delegating to it.
    if(itemType_->getType() != 0) {
      converted = false;
      break;
    }
    bool element = itemType_->getItemTestType() == SequenceType::ItemType::ELEMENT_TEST;
    type_ = element ? Node::element_string : Node::attribute_string;
    wildcardType_ = false;
    if(name == 0) {
      wildcardNamespace_ = true;
      wildcardName_ = true;
    }
    else {
      // Without a prefix, an element name takes the default namespace and an attribute name takes
      // none: with default namespace U, element(a) gets uri_ U while attribute(a) gets null.
      const XMLCh *prefix = name->getPrefix();
      if(prefix != 0 && *prefix != 0) uri_ = context->getUriBoundToPrefix(prefix, location);
      else uri_ = element ? context->getDefaultElementAndTypeNS() : 0;
      name_ = name->getName();
      wildcardNamespace_ = false;
      wildcardName_ = false;
    }
    usePrefix_ = false;
    break;
  }
  case SequenceType::ItemType::ANY_NODE_TEST:
    wildcardType_ = true;
    wildcardNamespace_ = true;
    wildcardName_ = true;
    break;
  case SequenceType::ItemType::PI_TEST:
    type_ = Node::processing_instruction_string;
    wildcardType_ = false;
    // A processing instruction is matched by its local name alone, so checkNodeName must return
    // before it compares URIs.
    wildcardNamespace_ = true;
    if(name == 0) {
      wildcardName_ = true;
    }
    else {
      wildcardName_ = false;
      name_ = name->getName();
    }
    break;
  case SequenceType::ItemType::COMMENT_TEST:
  case SequenceType::ItemType::TEXT_TEST:
    type_ = itemType_->getItemTestType() == SequenceType::ItemType::COMMENT_TEST ? Node::comment_string
                                                                                 : Node::text_string;
    wildcardType_ = false;
    wildcardNamespace_ = true;
    wildcardName_ = true;
    break;
  case SequenceType::ItemType::DOCUMENT_TEST:
    // With a name or type, the plain document kind would accept too much, so the item type is
    // kept.
    if(name != 0 || itemType_->getType() != 0) {
      converted = false;
      break;
    }
    type_ = Node::document_string;
    wildcardType_ = false;
    wildcardNamespace_ = true;
    wildcardName_ = true;
    break;
  default:
    converted = false;
    break;
  }

  // The plain test now says everything the item type said. The names taken
  // from it are pooled strings and outlive it.
  if(converted) setItemType(0);
}

void NodeTest::getStaticType(StaticType &st, const StaticContext *context, bool &isExact,
                             const LocationInfo *location) const
{
  if(itemType_ != 0) {
    itemType_->getStaticType(st, context, isExact, location);
    return;
  }

  // With hasChildren_ set, the wildcard kind narrows to documents and elements, the same pair that
  // checkNodeType lets through.
  if(wildcardType_) {
    st = hasChildren_ ? StaticType(StaticType::DOCUMENT_TYPE | StaticType::ELEMENT_TYPE, 1, 1)
                      : StaticType(StaticType::NODE_TYPE, 1, 1);
  }
  else if(type_ == Node::document_string) st = StaticType(StaticType::DOCUMENT_TYPE, 1, 1);
  else if(type_ == Node::element_string) st = StaticType(StaticType::ELEMENT_TYPE, 1, 1);
  else if(type_ == Node::attribute_string) st = StaticType(StaticType::ATTRIBUTE_TYPE, 1, 1);
  else if(type_ == Node::text_string) st = StaticType(StaticType::TEXT_TYPE, 1, 1);
  else if(type_ == Node::processing_instruction_string) st = StaticType(StaticType::PI_TYPE, 1, 1);
  else if(type_ == Node::comment_string) st = StaticType(StaticType::COMMENT_TYPE, 1, 1);
  else if(type_ == Node::namespace_string) st = StaticType(StaticType::NAMESPACE_TYPE, 1, 1);

  // The kind is already expressed in `st`, so exactness rests on the name: a text test with both
  // wildcards is exact, a processing-instruction test with a name is not, because wildcardName_ is
  // false.
  isExact = wildcardName_ && wildcardNamespace_;
}

bool NodeTest::checkNodeType(const Node::Ptr &node) const
{
  assert(!node.isNull());
  if(wildcardType_) {
    if(!hasChildren_) return true;
    const XMLCh *kind = node->dmNodeKind();
    return kind == Node::element_string || kind == Node::document_string;
  }
  // type_ must hold one of Node's own constants; an equal string stored elsewhere does not match.
  return node->dmNodeKind() == type_;
}

bool NodeTest::checkNodeName(const Node::Ptr &node, DynamicContext *context) const
{
  RefCountPointer<const ATQNameOrDerived> name = node->dmNodeName(context);

  const XMLCh *uri = uri_;
  // A named test with a wildcard kind keeps its null URI through staticResolution, since the
  // default namespace applies to elements alone. The choice is made here for each node, from its
  // kind.
  if(uri == 0 && node->dmNodeKind() == Node::element_string) uri = context->getDefaultElementAndTypeNS();

  // A node without a name passes this line only under the name wildcard; if a namespace is still
  // required, it fails at the final comparison.
  if(!wildcardName_ && (name.isNull() || !XPath2Utils::equals(name->getName(), name_))) return false;
  if(wildcardNamespace_) return true;
  return !name.isNull() && XPath2Utils::equals(name->getURI(), uri);
}

bool NodeTest::filterNode(const Node::Ptr &node, DynamicContext *context) const
{
  if(itemType_ != 0) return itemType_->matches(node, context);
  // The kind goes first, so a name is fetched just for nodes of a matching kind.
  return checkNodeType(node) && checkNodeName(node, context);
}

Result NodeTest::filterResult(AdoptedResult toFilter, const LocationInfo *info) const
{
  // The result keeps a pointer to this test, so the test must stay alive for as long as the result
  // is read.
  return new FilterResult(info, toFilter, this);
}

bool NodeTest::isSubsetOf(const NodeTest *other) const
{
  // Item types are not compared, so false can mean "not proven" as well as "not a subset".
  if(itemType_ != 0 || other->itemType_ != 0) return false;

  // For each part, `other` must be a wildcard or both must agree. Element "a" is a subset of
  // element with both wildcards; the reverse fails because `other` then demands a name that this
  // test leaves open.
  if(!other->wildcardType_ && (wildcardType_ || type_ != other->type_)) return false;
  if(!other->wildcardNamespace_ && (wildcardNamespace_ || !XPath2Utils::equals(uri_, other->uri_)))
    return false;
  if(!other->wildcardName_ && (wildcardName_ || !XPath2Utils::equals(name_, other->name_))) return false;
  return true;
}

bool NodeTest::isSubsetOf(const NodeTest *a, const NodeTest *b)
{
  // Null is settled for both sides first, as the member version dereferences its object and its
  // argument.
  if(b == 0) return true;
  if(a == 0)
    return b->itemType_ == 0 && b->wildcardName_ && b->wildcardNamespace_ && b->wildcardType_;
  return a->isSubsetOf(b);
}

NodeTest::FilterResult::FilterResult(const LocationInfo *info, AdoptedResult toFilter, const NodeTest *nodeTest)
  : ResultImpl(info), toFilter_(toFilter), nodeTest_(nodeTest)
{
}

Item::Ptr NodeTest::FilterResult::next(DynamicContext *context)
{
  // Pulls just until one node passes, dropping the rejected ones; a null item from the source ends
  // the stream.
  for(Item::Ptr item = toFilter_->next(context); !item.isNull(); item = toFilter_->next(context)) {
    Node::Ptr node = static_cast<const Node *>(item.get());
    if(nodeTest_->filterNode(node, context)) return item;
  }
  return 0;
}
