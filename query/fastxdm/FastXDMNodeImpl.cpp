// FastXDMNodeImpl: the accessors of document, element and leaf records, the
// list typed value, the record filters of the axes, and the document order
// shared by the three FastXDM node items.
#include "fastxdm/FastXDMNodeImpl.hpp"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUri.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/datatype/ListDatatypeValidator.hpp>
#include <xercesc/validators/datatype/UnionDatatypeValidator.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "axis/NodeTest.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ItemException.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMAxis.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "items/NodeSteps.hpp"
#include "items/StepAxis.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Result.hpp"
#include "schema/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

XERCES_CPP_NAMESPACE_USE

typedef FastXDMDocument::Node Record;

const XMLCh FastXDMNodeImpl::fastxdm_string[] = u"fastxdm";

namespace {

const XMLCh *const XS = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

bool isEmptyString(const XMLCh *s) { return s == 0 || *s == 0; }

// Resolves an xml:base value against the inherited base; a base that does
// not parse leaves the value unchanged.
const XMLCh *applyXMLBase(const XMLCh *candidate, const FastXDMDocument &doc, const Record *elem,
                          const DynamicContext *context)
{
  const FastXDMDocument::Attribute *a = doc.firstAttribute(elem);
  for(; a != 0 && doc.owns(elem, a); ++a) {
    const FastXDMDocument::Name &n = doc.name(a);
    if(XPath2Utils::equals(n.localName, u"base") && XPath2Utils::equals(n.uri, XMLUni::fgXMLURIName)) break;
  }
  if(a == 0 || !doc.owns(elem, a) || isEmptyString(a->value)) return candidate;
  if(isEmptyString(candidate)) return a->value;
  XPath2MemoryManager *mm = context->getMemoryManager();
  try {
    XMLUri base(candidate, mm);
    XMLUri resolved(&base, a->value, mm);
    return mm->getPooledString(resolved.getUriText());
  }
  catch(const MalformedURLException &) {
    return a->value;
  }
}

// The base URI of a document or element record, computed from the top of
// its tree down, so that deep trees need no recursion.
const XMLCh *recordBaseURI(const FastXDMDocument &doc, const Record *node, const DynamicContext *context)
{
  std::vector<const Record *> chain;
  for(const Record *r = node; r != 0; r = doc.getParent(r)) chain.push_back(r);
  const XMLCh *candidate = context->getBaseURI();
  for(size_t i = chain.size(); i > 0; --i) {
    const Record *r = chain[i - 1];
    if(r->kind == FastXDMDocument::KIND_DOCUMENT) {
      if(!isEmptyString(doc.documentURI(r))) candidate = doc.documentURI(r);
    }
    else if(r->kind == FastXDMDocument::KIND_ELEMENT)
      candidate = applyXMLBase(candidate, doc, r, context);
  }
  return candidate;
}

// The text of the subtree's one text record, the empty text when it has
// none, or null when it has several: most elements hold one text, whose
// value is the element's without a copy.
const XMLCh *soleText(const Record *node)
{
  const XMLCh *found = XMLUni::fgZeroLenString;
  bool seen = false;
  for(const Record *r = node + 1; r->level > node->level; ++r) {
    if(r->kind != FastXDMDocument::KIND_TEXT) continue;
    if(seen) return 0;
    seen = true;
    found = r->data.leaf.value;
  }
  return found;
}

const XMLCh *subtreeText(const Record *node, const DynamicContext *context)
{
  const XMLCh *sole = soleText(node);
  if(sole != 0) return sole;
  XMLBuffer buf(1023, context->getMemoryManager());
  for(const Record *r = node + 1; r->level > node->level; ++r) {
    if(r->kind == FastXDMDocument::KIND_TEXT) buf.append(r->data.leaf.value);
  }
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

// XPath2Utils::equals (null is the empty text), with the same pointer and
// a differing first character answered inline: the tests of a walk meet
// mostly other names, which differ there.
inline bool sameText(const XMLCh *a, const XMLCh *b)
{
  if(a == b) return true;
  if(a != 0 && b != 0 && *a != *b) return false;
  return XPath2Utils::equals(a, b);
}

bool nameMatches(const XMLCh *name, const XMLCh *uri, const NodeTest *test)
{
  return (test->getNameWildcard() || sameText(name, test->getNodeName())) &&
         (test->getNamespaceWildcard() || sameText(uri, test->getNodeUri()));
}

bool bothWildcards(const NodeTest *test) { return test->getNameWildcard() && test->getNamespaceWildcard(); }

// Comments and processing instructions: the kind itself, or the kind
// wildcard without the has-children restriction.
bool leafKindMatches(const NodeTest *test, const XMLCh *kind)
{
  if(test->getTypeWildcard()) return !test->getHasChildren();
  return test->getNodeType() == kind;
}

bool recordPasses(const FastXDMDocument &doc, const Record *node, const NodeTest *test)
{
  const XMLCh *type = test->getNodeType();
  bool wild = test->getTypeWildcard();
  switch(node->kind) {
  case FastXDMDocument::KIND_DOCUMENT:
    return (wild || type == Node::document_string) && bothWildcards(test);
  case FastXDMDocument::KIND_ELEMENT:
    return (wild || type == Node::element_string) &&
           nameMatches(doc.name(node).localName, doc.name(node).uri, test);
  case FastXDMDocument::KIND_TEXT:
    return (type == Node::text_string || (wild && !test->getHasChildren())) && bothWildcards(test);
  case FastXDMDocument::KIND_COMMENT:
    return leafKindMatches(test, Node::comment_string) && bothWildcards(test);
  case FastXDMDocument::KIND_PI:
    return leafKindMatches(test, Node::processing_instruction_string) &&
           (test->getNameWildcard() || XPath2Utils::equals(doc.piTarget(node), test->getNodeName())) &&
           test->getNamespaceWildcard();
  case FastXDMDocument::KIND_END:
    return false;
  default:
    return true;
  }
}

// Where a FastXDM node item stands in document order: compared field by
// field. Parentless namespace nodes form group 0 (ordered by object), every
// other node group 1, ordered by document object, then by the record of
// the node or of its owner element (0: no owner, before every record),
// then element (0), attribute (1) or namespace node (2), then the
// attribute record or the namespace node's number.
struct OrderKey {
  uintptr_t group, tree, record, sub, index;

  bool operator<(const OrderKey &o) const
  {
    if(group != o.group) return group < o.group;
    if(tree != o.tree) return tree < o.tree;
    if(record != o.record) return record < o.record;
    if(sub != o.sub) return sub < o.sub;
    return index < o.index;
  }
};

OrderKey keyOf(const FastXDMNodeImpl *n)
{
  return {1, reinterpret_cast<uintptr_t>(n->getDocument().get()), reinterpret_cast<uintptr_t>(n->getNode()), 0, 0};
}

OrderKey keyOf(const FastXDMAttributeNodeImpl *a)
{
  return {1, reinterpret_cast<uintptr_t>(a->getDocument().get()),
          reinterpret_cast<uintptr_t>(a->getDocument()->owner(a->getAttribute())), 1,
          reinterpret_cast<uintptr_t>(a->getAttribute())};
}

OrderKey keyOf(const FastXDMNamespaceNodeImpl *ns)
{
  if(ns->getOwner().isNull()) return {0, reinterpret_cast<uintptr_t>(ns), 0, 0, 0};
  return {1, reinterpret_cast<uintptr_t>(ns->getOwner()->getDocument().get()),
          reinterpret_cast<uintptr_t>(ns->getOwner()->getNode()), 2, ns->getOrder()};
}

// The key of a node of class C, if it is one.
template <class C>
bool keyAs(const Node *node, const XMLCh *interface, OrderKey &key)
{
  const C *n = static_cast<const C *>(node->getInterface(interface));
  if(n == 0) return false;
  key = keyOf(n);
  return true;
}

// The key of any FastXDM node, trying the class `First` before the others
// (the two nodes compared are mostly of one class); false for a node of
// another model.
template <class First>
bool orderKey(const Node *node, OrderKey &key)
{
  const XMLCh *const element = FastXDMNodeImpl::fastxdm_string;
  const XMLCh *const attribute = FastXDMAttributeNodeImpl::fastxdm_attr_string;
  const XMLCh *const ns = FastXDMNamespaceNodeImpl::fastxdm_ns_string;
  if(std::is_same<First, FastXDMAttributeNodeImpl>::value)
    return keyAs<FastXDMAttributeNodeImpl>(node, attribute, key) || keyAs<FastXDMNodeImpl>(node, element, key) ||
           keyAs<FastXDMNamespaceNodeImpl>(node, ns, key);
  if(std::is_same<First, FastXDMNamespaceNodeImpl>::value)
    return keyAs<FastXDMNamespaceNodeImpl>(node, ns, key) || keyAs<FastXDMNodeImpl>(node, element, key) ||
           keyAs<FastXDMAttributeNodeImpl>(node, attribute, key);
  return keyAs<FastXDMNodeImpl>(node, element, key) || keyAs<FastXDMAttributeNodeImpl>(node, attribute, key) ||
         keyAs<FastXDMNamespaceNodeImpl>(node, ns, key);
}

template <class C>
bool precedes(const C *a, const Node::Ptr &b)
{
  OrderKey kb;
  // Every tree of another model comes after every FastXDM tree.
  if(!orderKey<C>(b.get(), kb)) return true;
  return keyOf(a) < kb;
}

bool isUntypedAnnotation(const XMLCh *uri, const XMLCh *name)
{
  return XPath2Utils::equals(uri, XS) &&
         (XPath2Utils::equals(name, DocumentCache::g_szUntyped) ||
          XPath2Utils::equals(name, SchemaSymbols::fgATTVAL_ANYTYPE));
}

// Whether an element record is nilled: its xsi:nil, if any, says true and
// its type lets it.
bool recordNilled(const FastXDMDocument &document, const Record *element)
{
  const XMLCh *nil = 0;
  for(const FastXDMDocument::Attribute *a = document.firstAttribute(element); a != 0 && document.owns(element, a); ++a)
    if(XPath2Utils::equals(document.name(a).localName, SchemaSymbols::fgATT_NILL) &&
       XPath2Utils::equals(document.name(a).uri, SchemaSymbols::fgURI_XSI))
      nil = a->value;
  return DocumentCache::isNilled(document.type(element).uri, document.type(element).name, nil);
}

} // namespace

bool FastXDMNodeImpl::fastxdmLessThan(const FastXDMNodeImpl *a, const Node::Ptr &b)
{
  return precedes(a, b);
}

bool FastXDMNodeImpl::fastxdmLessThan(const FastXDMAttributeNodeImpl *a, const Node::Ptr &b)
{
  return precedes(a, b);
}

bool FastXDMNodeImpl::fastxdmLessThan(const FastXDMNamespaceNodeImpl *a, const Node::Ptr &b)
{
  return precedes(a, b);
}

FastXDMNodeImpl::FastXDMNodeImpl(const FastXDMDocument::Ptr &document, const Record *node)
  : document_(document), node_(node)
{
}

FastXDMNodeImpl::~FastXDMNodeImpl() {}

const XMLCh *FastXDMNodeImpl::asString(const DynamicContext *context) const
{
  return NodeSteps::serialize(this, context);
}

void FastXDMNodeImpl::getTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const
{
  if(node_->kind == FastXDMDocument::KIND_ELEMENT) {
    uri = document_->type(node_).uri;
    name = document_->type(node_).name;
    return;
  }
  if(node_->kind == FastXDMDocument::KIND_TEXT) {
    uri = XS;
    name = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
    return;
  }
  VINTREL_RAISE(NodeHasNoType, 0);
}

const XMLCh *FastXDMNodeImpl::getTypeURI() const
{
  return NodeSteps::typeURI([this](const XMLCh *&uri, const XMLCh *&name) { getTypeUriAndName(uri, name); });
}

const XMLCh *FastXDMNodeImpl::getTypeName() const
{
  return NodeSteps::typeName([this](const XMLCh *&uri, const XMLCh *&name) { getTypeUriAndName(uri, name); });
}

void FastXDMNodeImpl::generateEvents(EventHandler *events, const DynamicContext *, bool preserveNS,
                                     bool preserveType) const
{
  document_->toEvents(node_, events, preserveNS, preserveType);
}

void *FastXDMNodeImpl::getInterface(const XMLCh *name) const
{
  return name == fastxdm_string ? const_cast<FastXDMNodeImpl *>(this) : 0;
}

bool FastXDMNodeImpl::hasInstanceOfType(const XMLCh *typeURI, const XMLCh *typeName,
                                        const DynamicContext *context) const
{
  auto annotate = [this](const XMLCh *&uri, const XMLCh *&name) { getTypeUriAndName(uri, name); };
  return NodeSteps::hasInstanceOfType(annotate, typeURI, typeName, context);
}

Sequence FastXDMNodeImpl::dmBaseURI(const DynamicContext *context) const
{
  switch(node_->kind) {
  case FastXDMDocument::KIND_DOCUMENT:
  case FastXDMDocument::KIND_ELEMENT:
    return NodeSteps::baseURISequence(recordBaseURI(*document_.get(), node_, context), context);
  case FastXDMDocument::KIND_TEXT:
  case FastXDMDocument::KIND_COMMENT:
  case FastXDMDocument::KIND_PI:
    return NodeSteps::parentBaseURI(this, context);
  default:
    VINTREL_RAISE(UnknownNodeType, 0);
  }
}

const XMLCh *FastXDMNodeImpl::dmNodeKind() const
{
  switch(node_->kind) {
  case FastXDMDocument::KIND_DOCUMENT: return document_string;
  case FastXDMDocument::KIND_ELEMENT: return element_string;
  case FastXDMDocument::KIND_TEXT: return text_string;
  case FastXDMDocument::KIND_COMMENT: return comment_string;
  case FastXDMDocument::KIND_PI: return processing_instruction_string;
  default:
    VINTREL_RAISE(UnknownNodeType, 0);
  }
}

RefCountPointer<const ATQNameOrDerived> FastXDMNodeImpl::dmNodeName(const DynamicContext *context) const
{
  if(node_->kind == FastXDMDocument::KIND_ELEMENT) {
    const FastXDMDocument::Name &n = document_->name(node_);
    return context->getItemFactory()->createQName(n.uri, n.prefix, n.localName, context);
  }
  if(node_->kind == FastXDMDocument::KIND_PI)
    return context->getItemFactory()->createQName(XMLUni::fgZeroLenString, XMLUni::fgZeroLenString,
                                                  document_->piTarget(node_), context);
  return 0;
}

const XMLCh *FastXDMNodeImpl::dmStringValue(const DynamicContext *context) const
{
  if(node_->kind == FastXDMDocument::KIND_DOCUMENT || node_->kind == FastXDMDocument::KIND_ELEMENT)
    return subtreeText(node_, context);
  return node_->data.leaf.value;
}

void fastxdmUnknownType(const ErrorSite &site, const XMLCh *typeURI, const XMLCh *typeName,
                        const DynamicContext *context)
{
  XMLBuffer msg(1023, context->getMemoryManager());
  msg.set(u"The datatype {");
  if(typeURI != 0) msg.append(typeURI);
  msg.append(u"}");
  if(typeName != 0) msg.append(typeName);
  raiseError(VintrelError::NodeKindUnknown, msg.getRawBuffer(), site, 0);
}

Sequence fastxdmSimpleTypedValue(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                 const DatatypeValidator *dtv, const DynamicContext *context)
{
  if(dtv->getType() == DatatypeValidator::List) return FastXDMNodeImpl::getListTypeTypedValue(value, dtv, context);
  return Sequence(context->getItemFactory()->createDerivedFromAtomicType(typeURI, typeName, value, context),
                  context->getMemoryManager());
}

Sequence FastXDMNodeImpl::dmTypedValue(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ItemFactory *factory = context->getItemFactory();
  switch(node_->kind) {
  case FastXDMDocument::KIND_ELEMENT:
    break;
  case FastXDMDocument::KIND_DOCUMENT:
    return Sequence(factory->createUntypedAtomic(dmStringValue(context), context), mm);
  case FastXDMDocument::KIND_TEXT:
    return Sequence(factory->createUntypedAtomic(node_->data.leaf.value, document_.get(), context), mm);
  default:
    return Sequence(factory->createString(node_->data.leaf.value, context), mm);
  }

  RefCountPointer<const ATBooleanOrDerived> nilled = dmNilled(context);
  if(nilled.notNull() && nilled->isTrue()) return Sequence(mm);

  const XMLCh *typeURI, *typeName;
  getTypeUriAndName(typeURI, typeName);
  if(isUntypedAnnotation(typeURI, typeName)) {
    // The one text of the element borrows the document's text, as a text
    // node's value does.
    const XMLCh *sole = soleText(node_);
    if(sole != 0) return Sequence(factory->createUntypedAtomic(sole, document_.get(), context), mm);
    return Sequence(factory->createUntypedAtomic(dmStringValue(context), context), mm);
  }
  const XMLCh *value = dmStringValue(context);

  // QName and NOTATION content resolves against the element's namespaces.
  FastXDMNSResolverImpl resolver(this, context);
  AutoNsScopeReset scope(context, &resolver);

  const DocumentCache *cache = context->getDocumentCache();
  const DatatypeValidator *dtv = cache->getDatatypeValidator(typeURI, typeName);
  if(dtv != 0) return fastxdmSimpleTypedValue(typeURI, typeName, value, dtv, context);

  ComplexTypeInfo *cti = cache->getComplexTypeInfo(typeURI, typeName);
  if(cti == 0) fastxdmUnknownType(VINTREL_SITE, typeURI, typeName, context);
  switch(cti->getContentType()) {
  case SchemaElementDecl::Empty:
    return Sequence(mm);
  case SchemaElementDecl::Mixed_Simple:
  case SchemaElementDecl::Mixed_Complex:
    return Sequence(factory->createUntypedAtomic(value, context), mm);
  case SchemaElementDecl::Simple: {
    const DatatypeValidator *content = cti->getDatatypeValidator();
    if(content == 0) break;
    return fastxdmSimpleTypedValue(content->getTypeUri(), content->getTypeLocalName(), value, content, context);
  }
  default:
    break;
  }
  VINTREL_RAISE(TypedValueOfElementOnlyContent, 0);
}

Sequence FastXDMNodeImpl::getListTypeTypedValue(const XMLCh *value, const DatatypeValidator *dtv,
                                                const DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  BaseRefVectorOf<XMLCh> *tokens = XMLString::tokenizeString(value, XMLPlatformUtils::fgMemoryManager);
  try {
    Sequence result(tokens->size(), mm);
    const DatatypeValidator *itemType =
      static_cast<const ListDatatypeValidator *>(dtv)->getItemTypeDTV();
    for(XMLSize_t i = 0; i < tokens->size(); ++i) {
      const XMLCh *token = tokens->elementAt(i);
      if(itemType->getType() != DatatypeValidator::Union) {
        result.addItem(context->getItemFactory()->createDerivedFromAtomicType(
          itemType->getTypeUri(), itemType->getTypeLocalName(), token, context));
        continue;
      }
      RefVectorOf<DatatypeValidator> *members =
        static_cast<const UnionDatatypeValidator *>(itemType)->getMemberTypeValidators();
      bool found = false;
      for(XMLSize_t m = 0; members != 0 && m < members->size() && !found; ++m) {
        DatatypeValidator *member = members->elementAt(m);
        try {
          member->validate(token, 0, mm);
        }
        catch(const XMLException &) {
          continue;
        }
        result.addItem(context->getItemFactory()->createDerivedFromAtomicType(
          member->getTypeUri(), member->getTypeLocalName(), token, context));
        found = true;
      }
      if(!found)
        VINTREL_RAISE(ListValueFitsNoUnionMember, 0);
    }
    delete tokens;
    return result;
  }
  catch(...) {
    delete tokens;
    throw;
  }
}

Sequence FastXDMNodeImpl::dmDocumentURI(const DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  if(node_->kind != FastXDMDocument::KIND_DOCUMENT || isEmptyString(document_->documentURI(node_)))
    return Sequence(mm);
  return Sequence(context->getItemFactory()->createAnyURI(document_->documentURI(node_), context), mm);
}

RefCountPointer<const ATQNameOrDerived> FastXDMNodeImpl::dmTypeName(const DynamicContext *context) const
{
  if(node_->kind != FastXDMDocument::KIND_ELEMENT && node_->kind != FastXDMDocument::KIND_TEXT) return 0;
  const XMLCh *uri, *name;
  getTypeUriAndName(uri, name);
  return NodeSteps::typeQName(uri, name, context);
}

RefCountPointer<const ATBooleanOrDerived> FastXDMNodeImpl::dmNilled(const DynamicContext *context) const
{
  if(node_->kind != FastXDMDocument::KIND_ELEMENT) return 0;
  return context->getItemFactory()->createBoolean(recordNilled(*document_.get(), node_), context);
}

bool FastXDMNodeImpl::lessThan(const Node::Ptr &other, const DynamicContext *) const
{
  return fastxdmLessThan(this, other);
}

bool FastXDMNodeImpl::uniqueLessThan(const Node::Ptr &other, const DynamicContext *) const
{
  return fastxdmLessThan(this, other);
}

bool FastXDMNodeImpl::equals(const Node::Ptr &other) const
{
  const FastXDMNodeImpl *o = static_cast<const FastXDMNodeImpl *>(other->getInterface(fastxdm_string));
  return o != 0 && o->document_.get() == document_.get() && o->node_ == node_;
}

bool FastXDMNodeImpl::hasDescendant(const Node *other, const DynamicContext *) const
{
  // Attributes and namespace nodes are items of other classes.
  const FastXDMNodeImpl *o = static_cast<const FastXDMNodeImpl *>(other->getInterface(fastxdm_string));
  if(o == 0 || o->document_.get() != document_.get()) return false;
  const FastXDMDocument::Index at = document_->indexOf(o->node_);
  return at > document_->indexOf(node_) && at < document_->subtreeEnd(node_);
}

Node::Ptr FastXDMNodeImpl::root(const DynamicContext *) const
{
  return new FastXDMNodeImpl(document_, document_->getNode(0));
}

Node::Ptr FastXDMNodeImpl::dmParent(const DynamicContext *) const
{
  const Record *parent = document_->getParent(node_);
  return parent == 0 ? 0 : new FastXDMNodeImpl(document_, parent);
}

Result FastXDMNodeImpl::dmAttributes(const DynamicContext *, const LocationInfo *info) const
{
  if(node_->kind == FastXDMDocument::KIND_ELEMENT && document_->firstAttribute(node_) != 0)
    return new FastXDMAttributeAxis(info, document_, node_, 0);
  return 0;
}

Result FastXDMNodeImpl::dmNamespaceNodes(const DynamicContext *, const LocationInfo *info) const
{
  if(node_->kind == FastXDMDocument::KIND_ELEMENT) return new FastXDMNamespaceAxis(info, this, 0);
  return 0;
}

Result FastXDMNodeImpl::dmChildren(const DynamicContext *, const LocationInfo *info) const
{
  if(node_->kind == FastXDMDocument::KIND_ELEMENT || node_->kind == FastXDMDocument::KIND_DOCUMENT)
    return new FastXDMChildAxis(info, document_, node_, 0);
  return 0;
}

Result FastXDMNodeImpl::getAxisResult(StepAxis::Axis axis, const NodeTest *test, const DynamicContext *,
                                      const LocationInfo *info) const
{
  bool container = node_->kind == FastXDMDocument::KIND_ELEMENT || node_->kind == FastXDMDocument::KIND_DOCUMENT;
  switch(axis) {
  case StepAxis::ANCESTOR: return new FastXDMAncestorAxis(info, document_, node_, test);
  case StepAxis::ANCESTOR_OR_SELF: return new FastXDMAncestorOrSelfAxis(info, document_, node_, test);
  case StepAxis::ATTRIBUTE:
    if(node_->kind == FastXDMDocument::KIND_ELEMENT && document_->firstAttribute(node_) != 0)
      return new FastXDMAttributeAxis(info, document_, node_, test);
    return 0;
  case StepAxis::CHILD: return container ? new FastXDMChildAxis(info, document_, node_, test) : 0;
  case StepAxis::DESCENDANT: return container ? new FastXDMDescendantAxis(info, document_, node_, test) : 0;
  case StepAxis::DESCENDANT_OR_SELF: return new FastXDMDescendantOrSelfAxis(info, document_, node_, test);
  case StepAxis::FOLLOWING: return new FastXDMFollowingAxis(info, document_, node_, test);
  case StepAxis::FOLLOWING_SIBLING: return new FastXDMFollowingSiblingAxis(info, document_, node_, test);
  case StepAxis::NAMESPACE:
    return node_->kind == FastXDMDocument::KIND_ELEMENT ? new FastXDMNamespaceAxis(info, this, test) : 0;
  case StepAxis::PARENT: return new FastXDMParentAxis(info, document_, node_, test);
  case StepAxis::PRECEDING: return new FastXDMPrecedingAxis(info, document_, node_, test);
  case StepAxis::PRECEDING_SIBLING: return new FastXDMPrecedingSiblingAxis(info, document_, node_, test);
  case StepAxis::SELF: return new FastXDMSelfAxis(info, document_, node_, test);
  default: return 0;
  }
}

namespace {

RefCountPointer<const ATBooleanOrDerived> derivesFromAny(const Node *node, bool isCandidate,
                                                         std::initializer_list<const XMLCh *> types,
                                                         const DynamicContext *context)
{
  bool result = false;
  if(isCandidate) {
    for(const XMLCh *t : types) result = result || node->hasInstanceOfType(XS, t, context);
  }
  return context->getItemFactory()->createBoolean(result, context);
}

} // namespace

RefCountPointer<const ATBooleanOrDerived> FastXDMNodeImpl::dmIsId(const DynamicContext *context) const
{
  return derivesFromAny(this, node_->kind == FastXDMDocument::KIND_ELEMENT, {XMLUni::fgIDString}, context);
}

RefCountPointer<const ATBooleanOrDerived> FastXDMNodeImpl::dmIsIdRefs(const DynamicContext *context) const
{
  return derivesFromAny(this, node_->kind == FastXDMDocument::KIND_ELEMENT,
                        {XMLUni::fgIDRefString, XMLUni::fgIDRefsString}, context);
}

Item::Ptr filterNodeRecord(const FastXDMDocument::Ptr &document, const Record *node, const NodeTest *test,
                           DynamicContext *context)
{
  if(test == 0) return new FastXDMNodeImpl(document, node);
  if(test->getItemType() != 0) {
    Node::Ptr item = new FastXDMNodeImpl(document, node);
    if(test->getItemType()->matches(item, context)) return item;
  }
  return recordPasses(*document.get(), node, test) ? new FastXDMNodeImpl(document, node) : 0;
}

FastXDMRecordFilter::FastXDMRecordFilter(const NodeTest *test)
  : indexedFor_(0), indexedName_(SCAN), rangeCursor_(0), rangeLevel_(0), rangeFrom_(0), rangeTo_(0), seekFrom_(0),
    seekTo_(0), seekRoot_(0), seekEnd_(0), seekLevel_(0), test_(test),
    mode_(GENERAL), learned_(), learnedMore_(true)
{
  // The modes answer what recordPasses answers for these tests.
  if(test == 0)
    mode_ = ALL;
  else if(test->getItemType() == 0 && !test->getTypeWildcard()) {
    if(test->getNodeType() == Node::element_string)
      mode_ = bothWildcards(test) ? ELEMENT : NAMED_ELEMENT;
    else if(test->getNodeType() == Node::text_string && bothWildcards(test))
      mode_ = TEXT;
  }
}

namespace {

// The loop of scanDeeper with the test fixed.
template <class Passes>
const Record *scanWith(const Record *&cursor, unsigned int level, unsigned int budget, Passes passes)
{
  const Record *p = cursor;
  for(; budget != 0; --budget, ++p) {
    if(p->level <= level) {
      cursor = 0;
      return 0;
    }
    if(passes(p)) {
      cursor = p + 1;
      return p;
    }
  }
  cursor = p;
  return 0;
}

} // namespace

void FastXDMRecordFilter::chooseIndexed(const FastXDMDocument &document)
{
  indexedFor_ = &document;
  indexedName_ = SCAN;
  rangeCursor_ = 0;
  seekFrom_ = seekTo_ = 0;
  learnedMore_ = true;
  if(document.getNumNodes() < INDEXED_SCAN) return;
  indexedName_ = mode_ == ELEMENT ? EVERY_ELEMENT : NONE_PASS;
  for(unsigned int n = 0; mode_ == NAMED_ELEMENT && n < document.getNumNames(); ++n) {
    const FastXDMDocument::Name &name = document.getName(n);
    if(name.localName == 0 || !::nameMatches(name.localName, name.uri, test_)) continue;
    if(indexedName_ != NONE_PASS) {
      // Several entries pass: their records would need a merge.
      indexedName_ = SCAN;
      break;
    }
    indexedName_ = n;
  }
}

bool FastXDMRecordFilter::indexedRange(const FastXDMDocument &document, const Record *cursor, unsigned int level,
                                       const FastXDMDocument::Index *&from, const FastXDMDocument::Index *&to)
{
  if(indexedFor_ != &document) chooseIndexed(document);
  if(indexedName_ == SCAN) return false;
  if(indexedName_ == NONE_PASS) {
    from = to = 0;
    return true;
  }
  if(cursor == rangeCursor_ && level == rangeLevel_) {
    // Right after the record last found below the same ancestor (a
    // cursor and a level name one ancestor): the rest of its range.
    from = rangeFrom_;
    to = rangeTo_;
    return true;
  }
  // The subtree being scanned is that of cursor's ancestor of `level`:
  // the last range's when the cursor lies in that one's subtree.
  const FastXDMDocument::Index at = document.indexOf(cursor);
  FastXDMDocument::Index end;
  if(seekFrom_ != 0 && level == seekLevel_ && seekRoot_ < at && at < seekEnd_)
    end = seekEnd_;
  else {
    // A record right after one a level up is that one's first child: the
    // cursor mostly starts a subtree just found, whose root is then the
    // record before it, on the same line, where the parent index would
    // be one more load from far away in a large document.
    const Record *root = cursor;
    while(root->level > level) root = root[-1].level + 1 == root->level ? root - 1 : document.getParent(root);
    end = document.subtreeEnd(root);
    seekRoot_ = document.indexOf(root);
    seekTo_ = 0;
  }
  const FastXDMDocument::ElementsByName &index = document.elementsByName();
  const FastXDMDocument::Index *first, *last;
  if(indexedName_ == EVERY_ELEMENT) {
    first = index.elements.data();
    last = first + index.elements.size();
  }
  else {
    first = index.records.data() + index.offsets[indexedName_];
    last = index.records.data() + index.offsets[indexedName_ + 1];
  }
  from = FastXDMDocument::seek(first, last, seekFrom_, at);
  // The last range's end is the first index at or past `end` from `from`
  // on too when it is not before `from` and that range was not empty (an
  // empty one ended at its own start, maybe past the first such index).
  if(seekTo_ != 0 && end == seekEnd_ && from <= seekTo_ && seekTo_ <= last &&
     (seekTo_ != seekFrom_ || seekTo_ == from))
    to = seekTo_;
  else
    to = FastXDMDocument::seek(from, last, from, end);
  seekFrom_ = from;
  seekTo_ = to;
  seekEnd_ = end;
  seekLevel_ = level;
  return true;
}

bool FastXDMRecordFilter::indexedBelow(const FastXDMDocument &document, const Record *root,
                                       const FastXDMDocument::Index *&from, const FastXDMDocument::Index *&to)
{
  if(mode_ != NAMED_ELEMENT) return false;
  if(root[1].level <= root->level) {
    // No records below it (the next one is the terminator at worst).
    from = to = 0;
    return true;
  }
  // The range asked for is below root, not the rest of an earlier one.
  rangeCursor_ = 0;
  return indexedRange(document, root + 1, root->level, from, to);
}

long long FastXDMRecordFilter::countDeeper(const FastXDMDocument &document, const Record *cursor, unsigned int level)
{
  if(cursor == 0) return 0;
  if(mode_ != NAMED_ELEMENT && mode_ != ELEMENT) return -1;
  if(cursor->level <= level) return 0;
  const FastXDMDocument::Index *from, *to;
  if(!indexedRange(document, cursor, level, from, to)) return -1;
  return to - from;
}

const Record *FastXDMRecordFilter::scanDeeper(const FastXDMDocument &document, const Record *&cursor,
                                              unsigned int level, unsigned int budget)
{
  const FastXDMDocument::Index *from, *to;
  bool indexed = false;
  if(cursor == rangeCursor_ && cursor != 0 && level == rangeLevel_ && indexedFor_ == &document &&
     cursor->level > level) {
    // Right after the record last found below the same ancestor: the rest
    // of its range, as indexedRange answers, without the call.
    from = rangeFrom_;
    to = rangeTo_;
    indexed = true;
  }
  else
    indexed = mode_ == NAMED_ELEMENT && cursor->level > level && indexedRange(document, cursor, level, from, to);
  if(indexed) {
    if(from == to) {
      cursor = 0;
      return 0;
    }
    const Record *found = document.getNode(*from);
    // The records a few ahead, which the next calls read: in a large
    // document each is mostly far from the last.
    const long left = to - from;
    if(left > SCAN_PREFETCH) {
      const Record *ahead = document.getNode(from[SCAN_PREFETCH]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(reinterpret_cast<const char *>(ahead + 3) - 1);
    }
    if(left > SCAN_PREFETCH / 2) {
      // The terminator follows the last record, so the next record is
      // always there to read.
      const Record *ahead = document.getNode(from[SCAN_PREFETCH / 2]);
      const Record *child = ahead + 1;
      if(child->kind == FastXDMDocument::KIND_TEXT && child->level > ahead->level)
        __builtin_prefetch(child->data.leaf.value);
    }
    cursor = found + 1;
    rangeCursor_ = cursor;
    rangeLevel_ = level;
    rangeFrom_ = from + 1;
    rangeTo_ = to;
    return found;
  }
  switch(mode_) {
  case ALL: return scanWith(cursor, level, budget, [](const Record *) { return true; });
  case ELEMENT:
    return scanWith(cursor, level, budget, [](const Record *r) { return r->kind == FastXDMDocument::KIND_ELEMENT; });
  case NAMED_ELEMENT:
    return scanWith(cursor, level, budget, [&](const Record *r) {
      return r->kind == FastXDMDocument::KIND_ELEMENT && nameMatches(document, r->data.elem.name);
    });
  default:
    return scanWith(cursor, level, budget, [](const Record *r) { return r->kind == FastXDMDocument::KIND_TEXT; });
  }
}

bool FastXDMRecordFilter::compareName(const FastXDMDocument::Name &name) const
{
  return ::nameMatches(name.localName, name.uri, test_);
}

Item::Ptr filterAttributeRecord(const FastXDMDocument::Ptr &document, const FastXDMDocument::Attribute *attr,
                                const NodeTest *test, DynamicContext *context)
{
  if(test == 0) return new FastXDMAttributeNodeImpl(document, attr);
  if(test->getItemType() != 0) {
    Node::Ptr item = new FastXDMAttributeNodeImpl(document, attr);
    if(test->getItemType()->matches(item, context)) return item;
  }
  if(test->getNodeType() != Node::attribute_string && (!test->getTypeWildcard() || test->getHasChildren())) return 0;
  const FastXDMDocument::Name &n = document->name(attr);
  return nameMatches(n.localName, n.uri, test) ? new FastXDMAttributeNodeImpl(document, attr) : 0;
}

bool fastxdmNameMatches(const FastXDMDocument::Name &name, const NodeTest *test)
{
  return nameMatches(name.localName, name.uri, test);
}

const XMLCh *fastxdmSoleText(const Record *node)
{
  return soleText(node);
}

const XMLCh *fastxdmUntypedText(const Item *item)
{
  if(!item->isNode()) return 0;
  const FastXDMNodeImpl *fast = static_cast<const FastXDMNodeImpl *>(
    static_cast<const Node *>(item)->getInterface(FastXDMNodeImpl::fastxdm_string));
  // A node of another model may read its text in place too.
  if(fast == 0) return static_cast<const Node *>(item)->untypedText();
  return fastxdmUntypedText(*fast->getDocument().get(), fast->getNode());
}

bool fastxdmIsUntypedElement(const FastXDMDocument &document, const Record *record)
{
  const FastXDMDocument::Type &type = document.type(record);
  return XPath2Utils::equals(type.name, DocumentCache::g_szUntyped) && XPath2Utils::equals(type.uri, XS);
}

bool fastxdmIsUntypedAttribute(const FastXDMDocument &document, const FastXDMDocument::Attribute *attribute)
{
  const FastXDMDocument::Type &type = document.type(attribute);
  return XPath2Utils::equals(type.name, ATUntypedAtomic::fgDT_UNTYPEDATOMIC) && XPath2Utils::equals(type.uri, XS);
}

const XMLCh *fastxdmUntypedText(const FastXDMDocument &document, const Record *record)
{
  if(record->kind == FastXDMDocument::KIND_TEXT) return record->data.leaf.value;
  if(record->kind != FastXDMDocument::KIND_ELEMENT) return 0;
  // An element of xs:untyped is never nilled.
  if(!fastxdmIsUntypedElement(document, record)) return 0;
  return soleText(record);
}

bool filterNamespaceNode(const Node::Ptr &node, const NodeTest *test, DynamicContext *context)
{
  return test == 0 || test->filterNode(node, context);
}

namespace {

// Whether `search` (no null among its units) runs from `p` on; a
// mismatch stops at the null that ends the text.
inline bool runsFrom(const XMLCh *p, const XMLCh *search, size_t searchLength)
{
  size_t i = 1;
  while(i < searchLength && p[i] == search[i]) ++i;
  return i == searchLength;
}

#ifdef __SSE2__
// Whether `search` occurs in the null-terminated `text`; `length` is set
// to the text's length when it does not. The text is read eight units at
// a time in aligned 16-byte blocks, looking for its end and for the
// search's first unit at once: the units of the first block before the
// text and of the last one after its end are read but ignored. An
// aligned block never crosses a page, so those reads stay in memory the
// text's own page maps; they may lie outside the text's allocation, which
// is why AddressSanitizer does not check them. No branch depends on them:
// the starts are cut at the first end through its position, not through
// arithmetic on the bits past it.
__attribute__((no_sanitize_address)) bool holdsNarrow(const XMLCh *text, const XMLCh *search, size_t searchLength,
                                                      size_t &length)
{
  const __m128i first = _mm_set1_epi16(static_cast<short>(search[0])), zero = _mm_setzero_si128();
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  const XMLCh *block = reinterpret_cast<const XMLCh *>(address & ~uintptr_t(15));
  // Two mask bits a unit; those of the units before the text are cleared.
  unsigned int inText = 0xffffu << (address & 15);
  for(;; block += 8, inText = 0xffffu) {
    const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
    const unsigned int ends = static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, zero))) & inText;
    unsigned int starts = static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, first))) & inText;
    // Only starts before the end.
    const unsigned int end = ends != 0 ? static_cast<unsigned int>(__builtin_ctz(ends)) : 16;
    starts &= (1u << end) - 1;
    for(; starts != 0; starts &= starts - 1, starts &= starts - 1)
      if(runsFrom(block + __builtin_ctz(starts) / 2, search, searchLength)) return true;
    if(end != 16) {
      length = static_cast<size_t>(block + end / 2 - text);
      return false;
    }
  }
}

// The same sixteen units at a time in aligned 32-byte blocks, where the
// processor has the 256-bit integer instructions; such a block never
// crosses a page either. A block without the end or the search's first
// unit, as most are, is passed over on one test of both. `first` is the
// search's first unit in every unit: a caller that searches many texts
// sets it once.
__attribute__((target("avx2"), no_sanitize_address)) inline bool wideHolds(const XMLCh *text, __m256i first,
                                                                           const XMLCh *search, size_t searchLength,
                                                                           size_t &length)
{
  const __m256i zero = _mm256_setzero_si256();
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  const XMLCh *block = reinterpret_cast<const XMLCh *>(address & ~uintptr_t(31));
  // Two mask bits a unit; those of the units before the text are cleared.
  uint32_t inText = 0xffffffffu << (address & 31);
  for(;; block += 16, inText = 0xffffffffu) {
    const __m256i units = _mm256_load_si256(reinterpret_cast<const __m256i *>(block));
    const __m256i endUnits = _mm256_cmpeq_epi16(units, zero), firstUnits = _mm256_cmpeq_epi16(units, first);
    if((static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(endUnits, firstUnits))) & inText) == 0) continue;
    const uint32_t ends = static_cast<uint32_t>(_mm256_movemask_epi8(endUnits)) & inText;
    uint32_t starts = static_cast<uint32_t>(_mm256_movemask_epi8(firstUnits)) & inText;
    // Only starts before the end (a shift by 32 would be undefined).
    const unsigned int end = ends != 0 ? static_cast<unsigned int>(__builtin_ctz(ends)) : 32;
    if(end != 32) starts &= (1u << end) - 1;
    for(; starts != 0; starts &= starts - 1, starts &= starts - 1)
      if(runsFrom(block + __builtin_ctz(starts) / 2, search, searchLength)) return true;
    if(end != 32) {
      length = static_cast<size_t>(block + end / 2 - text);
      return false;
    }
  }
}

__attribute__((target("avx2"), no_sanitize_address)) bool holdsWide(const XMLCh *text, const XMLCh *search,
                                                                    size_t searchLength, size_t &length)
{
  return wideHolds(text, _mm256_set1_epi16(static_cast<short>(search[0])), search, searchLength, length);
}

bool wideBlocksSupported()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Set once when the library loads.
const bool wideBlocks = wideBlocksSupported();

inline bool holds(const XMLCh *text, const XMLCh *search, size_t searchLength, size_t &length)
{
  return wideBlocks ? holdsWide(text, search, searchLength, length) : holdsNarrow(text, search, searchLength, length);
}
#else
bool holds(const XMLCh *text, const XMLCh *search, size_t searchLength, size_t &length)
{
  const XMLCh first = search[0];
  const XMLCh *p = text;
  for(; *p != 0; ++p)
    if(*p == first && runsFrom(p, search, searchLength)) return true;
  length = static_cast<size_t>(p - text);
  return false;
}
#endif

// Copies `count` units: the few of a carry, copied in place rather than
// through a call.
inline void copyUnits(XMLCh *to, const XMLCh *from, size_t count)
{
  for(size_t i = 0; i < count; ++i) to[i] = from[i];
}

// The texts below `node` searched one by one; `window` keeps the last
// searchLength - 1 code units of the texts seen so far, so that a match
// that starts in earlier texts is found in them plus the head of the next
// one. A match starts with the search's first unit, so the carry starts
// at that unit's first place among those last units: after most texts
// none is carried. `texts(text, length)` searches one text (see
// PlainTexts).
template <class Texts>
inline bool subtreeHoldsWith(const Record *node, const XMLCh *search, size_t searchLength, const Texts &texts)
{
  const size_t keep = searchLength - 1;
  // The carry (up to `keep` units), the head of the next text (as many)
  // and a null: on the stack for a short search.
  XMLCh local[128];
  std::vector<XMLCh> large;
  XMLCh *window = local;
  if(2 * keep + 1 > sizeof(local) / sizeof(local[0])) {
    large.resize(2 * keep + 1);
    window = large.data();
  }
  size_t carried = 0, ignored;
  for(const Record *r = node + 1; r->level > node->level; ++r) {
    if(r->kind != FastXDMDocument::KIND_TEXT) continue;
    const XMLCh *text = r->data.leaf.value;
    size_t length;
    if(texts(text, length)) return true;
    if(keep == 0) continue;
    // The carry and the head of this text: only matches that start in
    // the carry are new here.
    const size_t head = length < keep ? length : keep;
    if(carried != 0) {
      copyUnits(window + carried, text, head);
      window[carried + head] = 0;
      if(texts(window, ignored)) return true;
    }
    // The new carry: the last `keep` units of the carry and this text,
    // from the first that may begin a match (none: nothing is carried).
    if(length >= keep) {
      const XMLCh *tail = text + (length - keep);
      size_t from = 0;
      while(from < keep && tail[from] != search[0]) ++from;
      carried = keep - from;
      copyUnits(window, tail + from, carried);
      continue;
    }
    // The whole text follows the carry (copied above when there was one).
    if(carried == 0) copyUnits(window, text, length);
    const size_t total = carried + length;
    size_t from = total > keep ? total - keep : 0;
    while(from < total && window[from] != search[0]) ++from;
    carried = total - from;
    if(from != 0) copyUnits(window, window + from, carried);
  }
  return false;
}

// The search of one text for subtreeHoldsWith: whether it holds the
// search, setting `length` to its length when it does not.
struct PlainTexts
{
  bool operator()(const XMLCh *text, size_t &length) const { return holds(text, search, searchLength, length); }
  const XMLCh *search;
  size_t searchLength;
};

#ifdef __SSE2__
// The same in 32-byte blocks, the search's first unit in every unit set
// once for all the texts. Like wideHolds, not checked by AddressSanitizer,
// for the reads past a text's end that it may make when not inlined.
struct WideTexts
{
  __attribute__((target("avx2"), no_sanitize_address)) bool operator()(const XMLCh *text,
                                                                       size_t &length) const
  {
    return wideHolds(text, first, search, searchLength, length);
  }
  __m256i first;
  const XMLCh *search;
  size_t searchLength;
};

// subtreeHoldsWith made whole, the block search inlined in its text loop.
__attribute__((target("avx2"), no_sanitize_address, flatten)) bool subtreeHoldsWide(const Record *node,
                                                                                   const XMLCh *search,
                                                                                   size_t searchLength)
{
  const WideTexts texts = {_mm256_set1_epi16(static_cast<short>(search[0])), search, searchLength};
  return subtreeHoldsWith(node, search, searchLength, texts);
}
#endif

bool subtreeHolds(const Record *node, const XMLCh *search, size_t searchLength)
{
#ifdef __SSE2__
  if(wideBlocks) return subtreeHoldsWide(node, search, searchLength);
#endif
  return subtreeHoldsWith(node, search, searchLength, PlainTexts{search, searchLength});
}

FastXDMTextSearch answer(bool found) { return found ? FASTXDM_TEXT_FOUND : FASTXDM_TEXT_ABSENT; }

// The search of a record's string value, inlined into both callers.
inline __attribute__((always_inline)) FastXDMTextSearch searchRecord(const FastXDMDocument &document,
                                                                     const Record *record, const XMLCh *search,
                                                                     size_t length, bool atomized)
{
  switch(record->kind) {
  case FastXDMDocument::KIND_ELEMENT: {
    // The typed value of xs:untyped and xs:anyType elements is their
    // string value, but none for a nilled one.
    if(atomized) {
      const FastXDMDocument::Type &type = document.type(record);
      if(!isUntypedAnnotation(type.uri, type.name)) return FASTXDM_TEXT_DECLINED;
      if(recordNilled(document, record)) return FASTXDM_TEXT_ABSENT;
    }
    return answer(subtreeHolds(record, search, length));
  }
  case FastXDMDocument::KIND_DOCUMENT: return answer(subtreeHolds(record, search, length));
  default: {
    size_t ignored;
    return answer(holds(record->data.leaf.value, search, length, ignored));
  }
  }
}

} // namespace

FastXDMTextSearch fastxdmSearchRecordStringValue(const FastXDMDocument &document, const Record *record,
                                                 const XMLCh *search, size_t length, bool atomized)
{
  return searchRecord(document, record, search, length, atomized);
}

FastXDMTextSearch fastxdmSearchStringValue(const Node *node, const XMLCh *search, size_t length, bool atomized)
{
  const FastXDMNodeImpl *fast =
    static_cast<const FastXDMNodeImpl *>(node->getInterface(FastXDMNodeImpl::fastxdm_string));
  if(fast != 0)
    return searchRecord(*fast->getDocument().get(), fast->getNode(), search, length, atomized);
  const FastXDMAttributeNodeImpl *attr =
    static_cast<const FastXDMAttributeNodeImpl *>(node->getInterface(FastXDMAttributeNodeImpl::fastxdm_attr_string));
  if(attr == 0) {
    // A node of another model searches its own texts where it can.
    const int found = node->searchStringValue(search, length, atomized);
    return found < 0 ? FASTXDM_TEXT_DECLINED : answer(found == 1);
  }
  if(atomized && !fastxdmIsUntypedAttribute(*attr->getDocument().get(), attr->getAttribute()))
    return FASTXDM_TEXT_DECLINED;
  size_t ignored;
  return answer(holds(attr->getAttribute()->value, search, length, ignored));
}
