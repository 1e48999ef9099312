// SequenceType::ItemType: resolution, static type and node matching of item
// tests.
#include "schema/SequenceType.hpp"

#include "ast/StaticType.hpp"
#include "context/DynamicContext.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "parser/QualifiedName.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "utils/XPath2Utils.hpp"

SequenceType::ItemType::ItemType(ItemTestType test, QualifiedName *name, QualifiedName *type)
  : test_(test), name_(name), type_(type), nameURI_(0), typeURI_(0), resolved_(false)
{
}

SequenceType::ItemType::ItemType(const ItemType &other)
  : test_(other.test_),
    name_(other.name_ != 0 ? new QualifiedName(*other.name_) : 0),
    type_(other.type_ != 0 ? new QualifiedName(*other.type_) : 0),
    nameURI_(other.nameURI_),
    typeURI_(other.typeURI_),
    resolved_(other.resolved_)
{
}

SequenceType::ItemType::~ItemType()
{
  delete name_;
  delete type_;
}

void SequenceType::ItemType::staticResolution(StaticContext *context, const LocationInfo *location)
{
  if(resolved_) return;
  resolved_ = true;

  if(name_ != 0 && test_ != TEST_PI) {
    const XMLCh *prefix = name_->getPrefix();
    if(prefix != 0 && *prefix != 0) nameURI_ = context->getUriBoundToPrefix(prefix, location);
    else if(test_ != TEST_ATTRIBUTE && test_ != TEST_SCHEMA_ATTRIBUTE)
      nameURI_ = context->getDefaultElementAndTypeNS();
  }
  if(type_ != 0) {
    const XMLCh *prefix = type_->getPrefix();
    if(prefix != 0 && *prefix != 0) typeURI_ = context->getUriBoundToPrefix(prefix, location);
    else typeURI_ = context->getDefaultElementAndTypeNS();
  }
}

void SequenceType::ItemType::getStaticType(StaticType &st, const StaticContext *, bool &isExact,
                                           const LocationInfo *) const
{
  uint32_t flags = StaticType::ITEM_TYPE;
  switch(test_) {
  case TEST_ELEMENT:
  case TEST_SCHEMA_ELEMENT: flags = StaticType::ELEMENT_TYPE; break;
  case TEST_ATTRIBUTE:
  case TEST_SCHEMA_ATTRIBUTE: flags = StaticType::ATTRIBUTE_TYPE; break;
  case TEST_DOCUMENT:
  case TEST_DOCUMENT_SCHEMA_ELEMENT: flags = StaticType::DOCUMENT_TYPE; break;
  case TEST_NODE: flags = StaticType::NODE_TYPE; break;
  case TEST_PI: flags = StaticType::PI_TYPE; break;
  case TEST_COMMENT: flags = StaticType::COMMENT_TYPE; break;
  case TEST_TEXT: flags = StaticType::TEXT_TYPE; break;
  case TEST_ANYTHING: flags = StaticType::ITEM_TYPE; break;
  case TEST_ATOMIC_TYPE: flags = StaticType::ANY_ATOMIC_TYPE; break;
  case TEST_FUNCTION: flags = StaticType::FUNCTION_TYPE; break;
  }
  st = StaticType(flags, 1, 1);
  isExact = name_ == 0 && type_ == 0 && test_ != TEST_ATOMIC_TYPE && test_ != TEST_FUNCTION;
}

bool SequenceType::ItemType::matchesName(const Node::Ptr &node, DynamicContext *context) const
{
  if(name_ == 0) return true;
  RefCountPointer<const ATQNameOrDerived> qname = node->dmNodeName(context);
  if(qname.isNull() || !XPath2Utils::equals(qname->getName(), name_->getName())) return false;
  return test_ == TEST_PI || XPath2Utils::equals(qname->getURI(), nameURI_);
}

bool SequenceType::ItemType::matchesType(const Node::Ptr &node, DynamicContext *context) const
{
  return type_ == 0 || node->hasInstanceOfType(typeURI_, type_->getName(), context);
}

bool SequenceType::ItemType::matches(const Node::Ptr &node, DynamicContext *context) const
{
  const XMLCh *kind = node->dmNodeKind();
  switch(test_) {
  case TEST_ELEMENT:
  case TEST_SCHEMA_ELEMENT:
    return kind == Node::element_string && matchesName(node, context) && matchesType(node, context);
  case TEST_ATTRIBUTE:
  case TEST_SCHEMA_ATTRIBUTE:
    return kind == Node::attribute_string && matchesName(node, context) && matchesType(node, context);
  case TEST_DOCUMENT:
  case TEST_DOCUMENT_SCHEMA_ELEMENT: {
    if(kind != Node::document_string) return false;
    if(name_ == 0 && type_ == 0) return true;
    // Exactly one element child, which passes the element test; comments
    // and processing instructions may stand beside it.
    int elements = 0;
    bool matched = false;
    Result children = node->dmChildren(context, 0);
    for(Item::Ptr child = children->next(context); !child.isNull(); child = children->next(context)) {
      Node::Ptr n = static_cast<const Node *>(child.get());
      const XMLCh *k = n->dmNodeKind();
      if(k == Node::element_string) {
        ++elements;
        matched = matchesName(n, context) && matchesType(n, context);
      }
      else if(k == Node::text_string) {
        return false;
      }
    }
    return elements == 1 && matched;
  }
  case TEST_NODE: return true;
  case TEST_PI: return kind == Node::processing_instruction_string && matchesName(node, context);
  case TEST_COMMENT: return kind == Node::comment_string;
  case TEST_TEXT: return kind == Node::text_string;
  case TEST_ANYTHING: return true;
  case TEST_ATOMIC_TYPE:
  case TEST_FUNCTION: return false;
  }
  return false;
}
