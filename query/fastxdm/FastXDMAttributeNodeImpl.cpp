// The attribute and namespace node items of the FastXDM model and the
// prefix resolver over an element's in-scope namespaces.
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "axis/NodeTest.hpp"
#include "axis/SelfAxis.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ItemException.hpp"
#include "fastxdm/FastXDMAxis.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "items/StepAxis.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Result.hpp"
#include "schema/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// An attribute item is a light handle: a shared document plus a pointer to one attribute record in
// it, from which name, type, value and owner are read on demand. A namespace item holds its own
// prefix, URI and order, and turns to its owning element for its root, parent and tree axes.
// Either kind may have no owner, and then the parent and the axes that lead through it are empty.
// Computing the typed value of a typed attribute puts a resolver over its parent element in scope,
// and that resolver finds prefixes by walking the element's namespace nodes.
XERCES_CPP_NAMESPACE_USE

const XMLCh FastXDMAttributeNodeImpl::fastxdm_attr_string[] = u"fastxdm_attr";
const XMLCh FastXDMNamespaceNodeImpl::fastxdm_ns_string[] = u"fastxdm_ns";

namespace {

const XMLCh *const XS = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

// The node itself through the test, as the self axis gives it.
Result selfThroughTest(const Node::Ptr &self, const NodeTest *test, const LocationInfo *info)
{
  Result self_(new SelfAxis(info, self));
  // A null test means no filtering, so the node comes back as the only item.
  return test == 0 ? self_ : test->filterResult(self_, info);
}

// A text form built in the context's memory manager.
const XMLCh *joinText(std::initializer_list<const XMLCh *> parts, const DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XMLBuffer buf(1023, mm);
  for(const XMLCh *p : parts) {
    // A null part adds nothing, so a missing URI leaves empty braces: local name `id` with value
    // `7` and no URI gives {}id="7".
    if(p != 0) buf.append(p);
  }
  // The raw buffer is freed with `buf` on return, so the text has to be copied out; the copy
  // belongs to the context's memory manager.
  return XMLString::replicate(buf.getRawBuffer(), mm);
}

} // namespace

// Attributes.

FastXDMAttributeNodeImpl::FastXDMAttributeNodeImpl(const FastXDMDocument::Ptr &document,
                                                   const FastXDMDocument::Attribute *attribute)
  : document_(document), attribute_(attribute)
{
}

FastXDMAttributeNodeImpl::~FastXDMAttributeNodeImpl() {}

const XMLCh *FastXDMAttributeNodeImpl::asString(const DynamicContext *context) const
{
  const FastXDMDocument::Name &n = document_->name(attribute_);
  return joinText({u"{", n.uri, u"}", n.localName, u"=\"", attribute_->value, u"\""}, context);
}

void FastXDMAttributeNodeImpl::getTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const
{
  uri = document_->type(attribute_).uri;
  name = document_->type(attribute_).name;
}

const XMLCh *FastXDMAttributeNodeImpl::getTypeURI() const { return document_->type(attribute_).uri; }
const XMLCh *FastXDMAttributeNodeImpl::getTypeName() const { return document_->type(attribute_).name; }

void FastXDMAttributeNodeImpl::generateEvents(EventHandler *events, const DynamicContext *, bool,
                                              bool preserveType) const
{
  document_->toEvents(attribute_, events, preserveType);
}

// The name is compared by address, not by characters, so callers must pass fastxdm_attr_string
// itself. The void pointer is made from a pointer to this exact class, and callers must cast it
// back to the same class, not to a base.
void *FastXDMAttributeNodeImpl::getInterface(const XMLCh *name) const
{
  return name == fastxdm_attr_string ? const_cast<FastXDMAttributeNodeImpl *>(this) : 0;
}

bool FastXDMAttributeNodeImpl::hasInstanceOfType(const XMLCh *typeURI, const XMLCh *typeName,
                                                 const DynamicContext *context) const
{
  const XMLCh *uri, *name;
  getTypeUriAndName(uri, name);
  // The attribute's own type goes first and the type asked about second; swapped, the question
  // would be whether the asked type derives from the attribute's.
  return context->isTypeOrDerivedFromType(uri, name, typeURI, typeName);
}

Sequence FastXDMAttributeNodeImpl::dmBaseURI(const DynamicContext *context) const
{
  // An attribute has no base URI of its own and reports its parent's; without a parent the answer
  // is the empty sequence.
  Node::Ptr parent = dmParent(context);
  return parent.isNull() ? Sequence(context->getMemoryManager()) : parent->dmBaseURI(context);
}

const XMLCh *FastXDMAttributeNodeImpl::dmNodeKind() const { return attribute_string; }

RefCountPointer<const ATQNameOrDerived> FastXDMAttributeNodeImpl::dmNodeName(const DynamicContext *context) const
{
  const FastXDMDocument::Name &n = document_->name(attribute_);
  return context->getItemFactory()->createQName(n.uri, n.prefix, n.localName, context);
}

const XMLCh *FastXDMAttributeNodeImpl::dmStringValue(const DynamicContext *) const { return attribute_->value; }

Sequence FastXDMAttributeNodeImpl::dmTypedValue(DynamicContext *context) const
{
  const XMLCh *typeURI, *typeName;
  getTypeUriAndName(typeURI, typeName);
  // An untyped attribute needs neither a validator nor prefix resolution, so it leaves early:
  // value `7` becomes an untyped atomic `7`, not a number. The local name is tested first, and
  // both parts must match.
  if(XPath2Utils::equals(typeName, ATUntypedAtomic::fgDT_UNTYPEDATOMIC) && XPath2Utils::equals(typeURI, XS))
    return Sequence(context->getItemFactory()->createUntypedAtomic(attribute_->value, document_.get(), context),
                    context->getMemoryManager());

  // A value such as a QName holds a prefix that only the owning element's bindings can explain.
  // The resolver must be declared before `scope`: destruction runs in reverse, so the scope ends
  // while the resolver it points to still exists. For a parentless attribute the resolver gets a
  // null node and finds no binding.
  FastXDMNSResolverImpl resolver(dmParent(context), context);
  AutoNsScopeReset scope(context, &resolver);
  const DatatypeValidator *dtv = context->getDocumentCache()->getDatatypeValidator(typeURI, typeName);
  if(dtv == 0) fastxdmUnknownType(VINTREL_SITE, typeURI, typeName, context);
  return fastxdmSimpleTypedValue(typeURI, typeName, attribute_->value, dtv, context);
}

Sequence FastXDMAttributeNodeImpl::dmDocumentURI(const DynamicContext *context) const
{
  return Sequence(context->getMemoryManager());
}

RefCountPointer<const ATQNameOrDerived> FastXDMAttributeNodeImpl::dmTypeName(const DynamicContext *context) const
{
  return context->getItemFactory()->createQName(getTypeURI(), XMLUni::fgZeroLenString, getTypeName(),
                                                context);
}

// Null stands for no value: being nilled is a property of elements only.
RefCountPointer<const ATBooleanOrDerived> FastXDMAttributeNodeImpl::dmNilled(const DynamicContext *) const
{
  return 0;
}

// This and uniqueLessThan use the same comparison as the namespace nodes below, so that mixed
// kinds of nodes are sorted by one rule. Changing one of these methods alone could make a sort
// inconsistent.
bool FastXDMAttributeNodeImpl::lessThan(const Node::Ptr &other, const DynamicContext *) const
{
  return FastXDMNodeImpl::fastxdmLessThan(this, other);
}

bool FastXDMAttributeNodeImpl::uniqueLessThan(const Node::Ptr &other, const DynamicContext *) const
{
  return FastXDMNodeImpl::fastxdmLessThan(this, other);
}

// Items are created on demand, so two objects may stand for one attribute and their addresses
// prove nothing. Identity is the same document and the same attribute record; a node of another
// kind returns null from getInterface and is unequal.
bool FastXDMAttributeNodeImpl::equals(const Node::Ptr &other) const
{
  const FastXDMAttributeNodeImpl *o =
    static_cast<const FastXDMAttributeNodeImpl *>(other->getInterface(fastxdm_attr_string));
  return o != 0 && o->document_.get() == document_.get() && o->attribute_ == attribute_;
}

Node::Ptr FastXDMAttributeNodeImpl::root(const DynamicContext *) const
{
  // A document may hold an attribute and no nodes at all; that attribute is then its own root.
  // Otherwise node 0 is the root, and the new item shares the document.
  if(document_->getNumNodes() == 0) return this;
  return new FastXDMNodeImpl(document_, document_->getNode(0));
}

Node::Ptr FastXDMAttributeNodeImpl::dmParent(const DynamicContext *) const
{
  const FastXDMDocument::Node *owner = document_->owner(attribute_);
  // A new item is made on each call, so parents must be compared with equals, not by pointer.
  return owner == 0 ? 0 : new FastXDMNodeImpl(document_, owner);
}

Result FastXDMAttributeNodeImpl::dmAttributes(const DynamicContext *, const LocationInfo *) const { return 0; }
Result FastXDMAttributeNodeImpl::dmNamespaceNodes(const DynamicContext *, const LocationInfo *) const { return 0; }
Result FastXDMAttributeNodeImpl::dmChildren(const DynamicContext *, const LocationInfo *) const { return 0; }

Result FastXDMAttributeNodeImpl::getAxisResult(StepAxis::Axis axis, const NodeTest *test, const DynamicContext *,
                                               const LocationInfo *info) const
{
  const FastXDMDocument::Node *owner = document_->owner(attribute_);
  switch(axis) {
  // The owner is itself the nearest ancestor, so the walk is an or-self axis starting there: for
  // an attribute of `b` inside `a` it covers `b` and `a`.
  case StepAxis::ANCESTOR: return owner == 0 ? 0 : new FastXDMAncestorOrSelfAxis(info, document_, owner, test);
  case StepAxis::ANCESTOR_OR_SELF: return new FastXDMAttributeAncestorOrSelfAxis(info, document_, attribute_, test);
  case StepAxis::DESCENDANT_OR_SELF:
  case StepAxis::SELF: return selfThroughTest(this, test, info);
  // Given the attribute, not the owner: in XPath the owner's descendants follow its attributes,
  // while the owner's own following axis leaves them out.
  case StepAxis::FOLLOWING: return owner == 0 ? 0 : new FastXDMFollowingAxis(info, document_, attribute_, test);
  case StepAxis::PARENT: return owner == 0 ? 0 : new FastXDMSelfAxis(info, document_, owner, test);
  // The owner is an ancestor and so not part of the preceding axis, which makes the attribute's
  // preceding nodes the same as the owner's.
  case StepAxis::PRECEDING: return owner == 0 ? 0 : new FastXDMPrecedingAxis(info, document_, owner, test);
  // The other axes, such as child, attribute and the sibling axes, are empty for an attribute.
  default: return 0;
  }
}

RefCountPointer<const ATBooleanOrDerived> FastXDMAttributeNodeImpl::dmIsId(const DynamicContext *context) const
{
  return context->getItemFactory()->createBoolean(hasInstanceOfType(XS, XMLUni::fgIDString, context), context);
}

RefCountPointer<const ATBooleanOrDerived> FastXDMAttributeNodeImpl::dmIsIdRefs(const DynamicContext *context) const
{
  // Both names are needed, because xs:IDREFS is a list of xs:IDREF and does not count as derived
  // from it by restriction.
  bool refs = hasInstanceOfType(XS, XMLUni::fgIDRefString, context) ||
              hasInstanceOfType(XS, XMLUni::fgIDRefsString, context);
  return context->getItemFactory()->createBoolean(refs, context);
}

// Namespace nodes.

FastXDMNamespaceNodeImpl::FastXDMNamespaceNodeImpl(const FastXDMNodeImpl::Ptr &owner, const XMLCh *prefix,
                                                   const XMLCh *uri, unsigned int order)
  : owner_(owner), prefix_(prefix), uri_(uri), order_(order)
{
}

FastXDMNamespaceNodeImpl::~FastXDMNamespaceNodeImpl() {}

const XMLCh *FastXDMNamespaceNodeImpl::asString(const DynamicContext *context) const
{
  // With prefix `p` and URI `u` this gives [p="u"]; a null prefix is skipped and gives [="u"].
  return joinText({u"[", prefix_, u"=\"", uri_, u"\"]"}, context);
}

namespace {

// Namespace nodes carry no type annotation, so asking for one is an error, raised without a query
// position. The noreturn mark lets the value-returning methods that call this end without a return
// statement. dmTypeName does not come here: it answers null.
[[noreturn]] void noNamespaceType()
{
  VINTREL_RAISE(XercesNodeHasNoType, 0);
}

} // namespace

const XMLCh *FastXDMNamespaceNodeImpl::getTypeURI() const { noNamespaceType(); }
const XMLCh *FastXDMNamespaceNodeImpl::getTypeName() const { noNamespaceType(); }

void FastXDMNamespaceNodeImpl::generateEvents(EventHandler *events, const DynamicContext *, bool, bool) const
{
  events->namespaceEvent(prefix_, uri_);
}

void *FastXDMNamespaceNodeImpl::getInterface(const XMLCh *name) const
{
  return name == fastxdm_ns_string ? const_cast<FastXDMNamespaceNodeImpl *>(this) : 0;
}

bool FastXDMNamespaceNodeImpl::hasInstanceOfType(const XMLCh *, const XMLCh *, const DynamicContext *) const
{
  noNamespaceType();
}

Sequence FastXDMNamespaceNodeImpl::dmBaseURI(const DynamicContext *context) const
{
  // Empty even when there is an owner, unlike an attribute, which passes on its parent's base URI.
  return Sequence(context->getMemoryManager());
}

const XMLCh *FastXDMNamespaceNodeImpl::dmNodeKind() const { return namespace_string; }

RefCountPointer<const ATQNameOrDerived> FastXDMNamespaceNodeImpl::dmNodeName(const DynamicContext *context) const
{
  // A null prefix gives a node without a name. Otherwise the prefix becomes the local name, so the
  // binding of `p` is named `p`.
  if(prefix_ == 0) return 0;
  return context->getItemFactory()->createQName(XMLUni::fgZeroLenString, XMLUni::fgZeroLenString, prefix_, context);
}

const XMLCh *FastXDMNamespaceNodeImpl::dmStringValue(const DynamicContext *) const { return uri_; }

Sequence FastXDMNamespaceNodeImpl::dmTypedValue(DynamicContext *context) const
{
  // The typed value is a string, not an untyped atomic as for an untyped attribute.
  return Sequence(context->getItemFactory()->createString(uri_, context), context->getMemoryManager());
}

Sequence FastXDMNamespaceNodeImpl::dmDocumentURI(const DynamicContext *context) const
{
  return Sequence(context->getMemoryManager());
}

RefCountPointer<const ATQNameOrDerived> FastXDMNamespaceNodeImpl::dmTypeName(const DynamicContext *) const
{
  return 0;
}

RefCountPointer<const ATBooleanOrDerived> FastXDMNamespaceNodeImpl::dmNilled(const DynamicContext *) const
{
  return 0;
}

bool FastXDMNamespaceNodeImpl::lessThan(const Node::Ptr &other, const DynamicContext *) const
{
  return FastXDMNodeImpl::fastxdmLessThan(this, other);
}

bool FastXDMNamespaceNodeImpl::uniqueLessThan(const Node::Ptr &other, const DynamicContext *) const
{
  return FastXDMNodeImpl::fastxdmLessThan(this, other);
}

bool FastXDMNamespaceNodeImpl::equals(const Node::Ptr &other) const
{
  const FastXDMNamespaceNodeImpl *o =
    static_cast<const FastXDMNamespaceNodeImpl *>(other->getInterface(fastxdm_ns_string));
  if(o == 0) return false;
  // A parentless namespace node is identified by its object alone.
  if(owner_.isNull() || o->owner_.isNull()) return o == this;
  // The two owners may be separate items for one element, so they are compared as nodes. Within an
  // element order_ alone tells the bindings apart; prefix and URI are not looked at, so each
  // binding of an element needs an order of its own.
  return o->owner_->equals(owner_) && o->order_ == order_;
}

Node::Ptr FastXDMNamespaceNodeImpl::root(const DynamicContext *context) const
{
  // A parentless node is its own root. The explicit Node::Ptr gives both branches of the
  // conditional one type.
  return owner_.isNull() ? Node::Ptr(this) : owner_->root(context);
}

Node::Ptr FastXDMNamespaceNodeImpl::dmParent(const DynamicContext *) const { return owner_; }

Result FastXDMNamespaceNodeImpl::dmAttributes(const DynamicContext *, const LocationInfo *) const { return 0; }
Result FastXDMNamespaceNodeImpl::dmNamespaceNodes(const DynamicContext *, const LocationInfo *) const { return 0; }
Result FastXDMNamespaceNodeImpl::dmChildren(const DynamicContext *, const LocationInfo *) const { return 0; }

Result FastXDMNamespaceNodeImpl::getAxisResult(StepAxis::Axis axis, const NodeTest *test, const DynamicContext *,
                                               const LocationInfo *info) const
{
  // Without an owner only the axes that include the node itself yield anything.
  bool owned = owner_.notNull();
  switch(axis) {
  case StepAxis::ANCESTOR:
    return owned ? new FastXDMAncestorOrSelfAxis(info, owner_->getDocument(), owner_->getNode(), test) : 0;
  case StepAxis::ANCESTOR_OR_SELF:
    // The special axis needs an owner to climb from; without one, ancestor-or-self shrinks to the
    // node alone.
    if(owned) return new FastXDMNamespaceAncestorOrSelfAxis(info, this, test);
    return selfThroughTest(this, test, info);
  case StepAxis::DESCENDANT_OR_SELF:
  case StepAxis::SELF: return selfThroughTest(this, test, info);
  case StepAxis::FOLLOWING: return owned ? new FastXDMFollowingAxis(info, owner_->getDocument(), this, test) : 0;
  // Hands out the stored owner item through the test instead of creating a new one.
  case StepAxis::PARENT: return owned ? selfThroughTest(owner_, test, info) : 0;
  case StepAxis::PRECEDING:
    return owned ? new FastXDMPrecedingAxis(info, owner_->getDocument(), owner_->getNode(), test) : 0;
  default: return 0;
  }
}

// Null, where an attribute would answer true or false: a namespace node has no type to decide it
// by.
RefCountPointer<const ATBooleanOrDerived> FastXDMNamespaceNodeImpl::dmIsId(const DynamicContext *) const { return 0; }
RefCountPointer<const ATBooleanOrDerived> FastXDMNamespaceNodeImpl::dmIsIdRefs(const DynamicContext *) const
{
  return 0;
}

// Prefix resolution.

FastXDMNSResolverImpl::FastXDMNSResolverImpl(const Node::Ptr &node, const DynamicContext *context)
  : node_(node), context_(context)
{
}

const XMLCh *FastXDMNSResolverImpl::lookupNamespaceURI(const XMLCh *prefix) const
{
  // The node is null when the value being resolved belongs to an attribute without a parent; no
  // prefix is bound then.
  if(node_.isNull()) return 0;
  // The whole axis, compared here: the default namespace node has no name
  // that a name test could find, yet an empty prefix must find it.
  DynamicContext *context = const_cast<DynamicContext *>(context_);
  // A null test asks for the unfiltered axis, and the query position is left unknown.
  Result bindings = node_->getAxisResult(StepAxis::NAMESPACE, 0, context, 0);
  for(Item::Ptr item = bindings->next(context); item.notNull(); item = bindings->next(context)) {
    const FastXDMNamespaceNodeImpl *ns =
      static_cast<const FastXDMNamespaceNodeImpl *>(item->getInterface(FastXDMNamespaceNodeImpl::fastxdm_ns_string));
    // The first match ends the walk. The item keeps only a pointer to the URI and does not own the
    // text, so the returned pointer does not die with the item.
    if(ns != 0 && XPath2Utils::equals(ns->getPrefix(), prefix)) return ns->getURI();
  }
  return 0;
}

// Only prefix to URI is answered. The reverse lookup finds nothing and added bindings are ignored,
// since the node's own bindings are the sole source.
const XMLCh *FastXDMNSResolverImpl::lookupPrefix(const XMLCh *) const { return 0; }
void FastXDMNSResolverImpl::addNamespaceBinding(const XMLCh *, const XMLCh *) {}
// Does nothing, because the resolver can live on the stack, as in dmTypedValue, where deleting
// itself would be wrong.
void FastXDMNSResolverImpl::release() {}
