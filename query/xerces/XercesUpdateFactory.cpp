// XercesUpdateFactory: the update primitives on the DOM, the reset and
// copy of type annotations, revalidation and the put set.
#include "xerces/XercesUpdateFactory.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMProcessingInstruction.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQValidate.hpp"
#include "context/DynamicContext.hpp"
#include "context/MessageListener.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/DocumentCache.hpp"
#include "schema/SchemaValidatorFilter.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"
#include "xerces/XercesNodeImpl.hpp"
#include "xerces/XercesSequenceBuilder.hpp"
#include "exceptions/ErrorTable.hpp"

// Applies update primitives to DOM trees in two phases. The apply methods insert, rename and set
// values at once, but only record deletions, text merges, trees to revalidate and documents to
// write. completeUpdate then works through those records in a fixed order. Because deleted nodes
// stay in place until then, they can still serve other primitives as targets and anchors.
// Attributes whose names collide on the way are taken off their element and remembered with it in
// setAside_, and replaced processing instructions are looked up in renamedInstructions_, so a
// primitive must reach its node through targetOf and ownerOf.
XERCES_CPP_NAMESPACE_USE

namespace {

const XMLCh *const XS = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

// Raises for a node of another implementation, which has no DOM node to change. The const is cast
// away because the updates alter the node that the wrapper shows as constant.
DOMNode *domOf(const Node::Ptr &node)
{
  const XercesNodeImpl *impl = static_cast<const XercesNodeImpl *>(node->getInterface(Item::gVintrel));
  if(impl == 0)
    VINTREL_RAISE(UpdateOfForeignNode, 0);
  return const_cast<DOMNode *>(impl->getDOMNode());
}

// Accepts null, which lets loops over parents and siblings use it as their end test.
bool isType(const DOMNode *n, DOMNode::NodeType t) { return n != 0 && n->getNodeType() == t; }

// The DOM counts a change of the document for a node put in or taken out,
// not for a node renamed in place nor for an attribute set, renamed, given
// a value or removed; the node index of the document lists elements by
// name and keeps each element's attributes, and must see those as changes.
void countChange(DOMDocument *document)
{
  // A document that is not a DOMDocumentImpl, or is null, is passed over.
  if(DOMDocumentImpl *impl = dynamic_cast<DOMDocumentImpl *>(document)) impl->changed();
}

// Only the untyped type counts here. An element that removeType has reset carries xs:anyType and
// is not untyped by this test.
bool isUntypedElement(const DOMNode *n)
{
  const XMLCh *uri, *name;
  XercesNodeImpl::getTypeUriAndName(n, uri, name);
  return XPath2Utils::equals(uri, XS) && XPath2Utils::equals(name, DocumentCache::g_szUntyped);
}

// Whatever is not an element is cast to an attribute, so callers must pass one or the other, with
// a source of the same kind.
void copyType(DOMNode *copy, const DOMNode *source)
{
  const XMLCh *uri, *name;
  XercesNodeImpl::getTypeUriAndName(source, uri, name);
  if(isType(copy, DOMNode::ELEMENT_NODE)) XercesSequenceBuilder::setTypeInfo(static_cast<DOMElement *>(copy), uri, name);
  else XercesSequenceBuilder::setTypeInfo(static_cast<DOMAttr *>(copy), uri, name);
}

bool sameType(const DOMNode *node, const XMLCh *uri, const XMLCh *name)
{
  const XMLCh *u, *n;
  XercesNodeImpl::getTypeUriAndName(node, u, n);
  return XPath2Utils::equals(u, uri) && XPath2Utils::equals(n, name);
}

const XMLCh *emptyIfNull(const XMLCh *s) { return s == 0 ? XMLUni::fgZeroLenString : s; }

bool isNamespaceDeclaration(const DOMNode *attr)
{
  return XPath2Utils::equals(attr->getNamespaceURI(), XMLUni::fgXMLNSURIName);
}

// The prefix an xmlns attribute declares: null for the default namespace.
const XMLCh *declaredPrefix(const DOMNode *attr)
{
  return XPath2Utils::equals(attr->getNodeName(), XMLUni::fgXMLNSString) ? 0 : Axis::getLocalName(attr);
}

// Turns the empty value of xmlns="" into null, the mark of an undeclared prefix in PrefixMap.
const XMLCh *nullIfEmpty(const XMLCh *s) { return s == 0 || *s == 0 ? 0 : s; }

bool emptyURI(const ATQNameOrDerived *name) { return name->getURI() == 0 || *name->getURI() == 0; }

// The values point at strings of the DOM and are not copied, so a map is for short use between
// changes.
typedef std::map<std::u16string, const XMLCh *> PrefixMap;  // "" is the default namespace

std::u16string prefixKey(const XMLCh *prefix) { return prefix == 0 ? std::u16string() : std::u16string(prefix); }

// The namespace bindings in scope on `element`, undeclarations included
// (with a null URI), from its own name, attributes and declarations up
// through its ancestors; the nearest binding of a prefix wins.
PrefixMap inScopeBindings(const DOMNode *element)
{
  // insert leaves an existing key alone, and the walk goes outwards, so the nearest binding stays:
  // with p bound to u1 on the element and to u2 on its parent, the map holds u1. The walk ends at
  // the first ancestor that is not an element.
  PrefixMap out;
  for(const DOMNode *e = element; isType(e, DOMNode::ELEMENT_NODE); e = e->getParentNode()) {
    if(e->getNamespaceURI() != 0 && *e->getNamespaceURI() != 0)
      out.insert(PrefixMap::value_type(prefixKey(e->getPrefix()), e->getNamespaceURI()));
    const DOMNamedNodeMap *attrs = e->getAttributes();
    for(XMLSize_t i = 0; attrs != 0 && i < attrs->getLength(); ++i) {
      const DOMNode *a = attrs->item(i);
      if(isNamespaceDeclaration(a))
        out.insert(PrefixMap::value_type(prefixKey(declaredPrefix(a)), nullIfEmpty(a->getNodeValue())));
      else if(a->getNamespaceURI() != 0 && *a->getNamespaceURI() != 0)
        out.insert(PrefixMap::value_type(prefixKey(a->getPrefix()), a->getNamespaceURI()));
    }
  }
  return out;
}

// The prefixes `element` binds itself: by its name (an unprefixed name in
// no namespace counts for the default namespace), its attributes' names and
// its declarations.
std::set<std::u16string> ownPrefixes(const DOMElement *element)
{
  std::set<std::u16string> own;
  if(element->getNamespaceURI() != 0 && *element->getNamespaceURI() != 0) own.insert(prefixKey(element->getPrefix()));
  else if(element->getPrefix() == 0) own.insert(std::u16string());
  const DOMNamedNodeMap *attrs = element->getAttributes();
  for(XMLSize_t i = 0; i < attrs->getLength(); ++i) {
    // An attribute in no namespace adds nothing: the default namespace does not apply to attribute
    // names, so it binds no prefix.
    const DOMNode *a = attrs->item(i);
    if(isNamespaceDeclaration(a)) own.insert(prefixKey(declaredPrefix(a)));
    else if(a->getNamespaceURI() != 0 && *a->getNamespaceURI() != 0) own.insert(prefixKey(a->getPrefix()));
  }
  return own;
}

// Declares `prefix` ("" for the default namespace) on `element` as `uri`;
// an empty URI undeclares it.
void declare(DOMElement *element, const std::u16string &prefix, const XMLCh *uri)
{
  // An empty prefix gives the name "xmlns", and "p" gives "xmlns:p". A declaration of the same
  // prefix already on the element is overwritten.
  std::u16string qname = prefix.empty() ? std::u16string(XMLUni::fgXMLNSString)
                                        : std::u16string(XMLUni::fgXMLNSString) + u":" + prefix;
  element->setAttributeNS(XMLUni::fgXMLNSURIName, qname.c_str(), uri == 0 ? XMLUni::fgZeroLenString : uri);
}

// Under copy-namespaces no-inherit an element copied under `parent` takes
// none of the parent's bindings: each prefix the parent binds that the copy
// neither uses nor declares is undeclared on the copy.
void undeclareInherited(DOMElement *copy, const DOMNode *parent)
{
  // If the parent has p and q in scope and the copy uses only p, the copy gets xmlns:q="" and
  // nothing else. Prefixes already undeclared at the parent have a null URI and are skipped.
  std::set<std::u16string> own = ownPrefixes(copy);
  for(const PrefixMap::value_type &b : inScopeBindings(parent))
    if(b.second != 0 && own.count(b.first) == 0) declare(copy, b.first, 0);
}

// What the element children of an element see bound to one prefix, kept
// across a rename of the element or of one of its attributes: under
// no-inherit the binding the new name brings stays with the renamed node.
class ChildBindings
{
public:
  // Must be constructed before the rename, while the old bindings can still be read, and restore
  // must be called after it. A null element keeps nothing and makes restore do nothing;
  // applyRename uses that to switch the whole step off.
  ChildBindings(DOMElement *element, const XMLCh *prefix) : prefix_(prefixKey(prefix))
  {
    if(element == 0) return;
    PrefixMap scope = inScopeBindings(element);
    PrefixMap::const_iterator b = scope.find(prefix_);
    // The URI is copied so that it outlasts the rename. A prefix without a binding and one
    // undeclared both become the empty string and so compare equal later.
    std::u16string uri = b == scope.end() || b->second == 0 ? std::u16string() : std::u16string(b->second);
    // A child that binds the prefix itself is left out, since no change on its parent can alter
    // what it sees.
    for(DOMNode *c = element->getFirstChild(); c != 0; c = c->getNextSibling())
      if(isType(c, DOMNode::ELEMENT_NODE) && ownPrefixes(static_cast<DOMElement *>(c)).count(prefix_) == 0)
        children_.push_back(std::make_pair(static_cast<DOMElement *>(c), uri));
  }

  // Declares the kept binding on each child that now sees another one.
  void restore() const
  {
    // Say an element in no namespace is renamed to p:a in namespace u, and p was unbound before.
    // Its child c was kept with "" but now sees u, so c gets xmlns:p="".
    for(const std::pair<DOMElement *, std::u16string> &c : children_) {
      PrefixMap scope = inScopeBindings(c.first);
      PrefixMap::const_iterator b = scope.find(prefix_);
      std::u16string now = b == scope.end() || b->second == 0 ? std::u16string() : std::u16string(b->second);
      if(now != c.second) declare(c.first, prefix_, c.second.c_str());
    }
  }

private:
  std::u16string prefix_;
  std::vector<std::pair<DOMElement *, std::u16string> > children_;
};

// Walks a DOM tree in step with the validated events of that same tree and
// writes the types they carry, and the attributes validation added, back
// into the DOM.
class RevalidationEventHandler : public EventHandler
{
public:
  // Before a start event child_ is the node about to open; between its start and end parent_ is
  // that node, and child_ is its next element child still to come, or null. The events must
  // therefore come from the very tree given as root, with its elements in the same order.
  explicit RevalidationEventHandler(DOMNode *root) : parent_(0), child_(root) {}

  void startDocumentEvent(const XMLCh *, const XMLCh *) override
  {
    parent_ = child_;
    child_ = firstElement(parent_->getFirstChild());
  }
  void endDocumentEvent() override
  {
    child_ = parent_;
    parent_ = 0;
  }
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *) override
  {
    parent_ = child_;
    child_ = firstElement(parent_->getFirstChild());
  }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *typeURI,
                       const XMLCh *typeName) override
  {
    // The element that ends is parent_. Once its type is written, the walk moves on to its next
    // element sibling: in <a><b/><c/></a> the end of b leaves child_ at c, and the end of c leaves
    // it null with parent_ at a.
    DOMElement *element = static_cast<DOMElement *>(parent_);
    if(!sameType(element, typeURI, typeName)) XercesSequenceBuilder::setTypeInfo(element, typeURI, typeName);
    child_ = element;
    parent_ = element->getParentNode();
    child_ = firstElement(child_->getNextSibling());
  }
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override
  {
    DOMElement *element = static_cast<DOMElement *>(parent_);
    DOMAttr *attr = element->getAttributeNodeNS(uri, localname);
    // An attribute that the DOM lacks came from validation, such as a schema default. It is
    // created in the element's own document, as the DOM requires of a node to be attached.
    if(attr == 0) {
      attr = element->getOwnerDocument()->createAttributeNS(uri, localname);
      if(prefix != 0 && *prefix != 0) attr->setPrefix(prefix);
      element->setAttributeNodeNS(attr);
    }
    // The value from the event replaces the one in the DOM, so that value and type both come from
    // the validated form.
    attr->setValue(value);
    if(!sameType(attr, typeURI, typeName)) XercesSequenceBuilder::setTypeInfo(attr, typeURI, typeName);
  }
  void piEvent(const XMLCh *, const XMLCh *) override {}
  void textEvent(const XMLCh *, unsigned int) override {}
  void textEvent(const XMLCh *) override {}
  void commentEvent(const XMLCh *) override {}
  void namespaceEvent(const XMLCh *, const XMLCh *) override {}
  void endEvent() override {}

private:
  static DOMNode *firstElement(DOMNode *n)
  {
    while(n != 0 && n->getNodeType() != DOMNode::ELEMENT_NODE) n = n->getNextSibling();
    return n;
  }

  DOMNode *parent_;
  DOMNode *child_;
};

} // namespace

// Orders by URI as soon as one side has one, a missing URI counting as empty. Two items with the
// same URI are thus one entry of the put set, whatever their nodes are, and the callers detect
// conflicts by a failed insert. Items without URIs are told apart by their nodes.
bool XercesUpdateFactory::PutItem::operator<(const PutItem &other) const
{
  if(uri != 0 || other.uri != 0) return XPath2Utils::compare(emptyIfNull(uri), emptyIfNull(other.uri)) < 0;
  return node->uniqueLessThan(other.node, context);
}

void XercesUpdateFactory::conflict(const PutItem &existing, const ErrorSite &site, VintrelError error,
                                   const XMLCh *before, const XMLCh *uri, const LocationInfo *location,
                                   DynamicContext *context)
{
  // The warning points at the earlier update, kept in the set, and the error raised after it at
  // the present one, so that the user sees both places.
  if(context->getMessageListener() != 0)
    context->getMessageListener()->warning(u"In the context of this expression", &existing.location);
  XMLBuffer msg(1023, context->getMemoryManager());
  msg.set(before);
  msg.append(u"\"");
  msg.append(uri);
  msg.append(u"\"");
  raiseError(error, msg.getRawBuffer(), site, location);
}

void XercesUpdateFactory::addToPutSet(const Node::Ptr &node, const LocationInfo *location, DynamicContext *context)
{
  // What is recorded is the root of the tree, not the node changed, since the whole document is
  // written.
  Node::Ptr root = node->root(context);
  Sequence docURI = root->dmDocumentURI(context);
  PutItem item = {docURI.isEmpty() ? 0 : docURI.first()->asString(context), root, LocationInfo(), context};
  item.location.setLocationInfo(location);
  auto inserted = forPut_.insert(item);
  // Several updates of one document meet in the same entry, which is fine. Two different roots
  // under one URI are not, as one would overwrite the other.
  if(!inserted.second && !inserted.first->node->equals(root))
    conflict(*inserted.first, VINTREL_SITE, VintrelError::PutDocumentConflict, u"Document writing conflict for URI ",
             item.uri, location, context);
}

void XercesUpdateFactory::applyPut(const PendingUpdate &update, DynamicContext *context)
{
  PutItem item = {update.getValue().first()->asString(context), update.getTarget(), LocationInfo(), context};
  item.location.setLocationInfo(&update);
  // Stricter than addToPutSet: an entry with this URI is a conflict even if it holds the same
  // node.
  auto inserted = forPut_.insert(item);
  if(!inserted.second)
    conflict(*inserted.first, VINTREL_SITE, VintrelError::PutURITwice, u"fn:put() called with the URI ", item.uri,
             &update, context);
}

// Resets the type of a changed element or attribute and of the elements above it, because their
// validity depended on the old content. An element that is untyped already ends the matter at
// once, and nodes of other kinds have no type to lose. The reset gives xs:anyType, which does not
// stop the climb of a later call.
void XercesUpdateFactory::removeType(DOMNode *node)
{
  DOMNode *start = node;
  if(isType(node, DOMNode::ELEMENT_NODE)) {
    if(isUntypedElement(node)) return;
  }
  else if(isType(node, DOMNode::ATTRIBUTE_NODE)) {
    // The attribute is reset even when its owner is untyped. One that is off its element has no
    // ancestors to reset, so the caller that puts it back must reset the owner itself.
    XercesSequenceBuilder::setTypeInfo(static_cast<DOMAttr *>(node), XS, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
    start = static_cast<DOMAttr *>(node)->getOwnerElement();
    if(start == 0) return;
  }
  else
    return;
  // The element and its ancestors lose their types, up to one that has
  // none already.
  for(DOMNode *e = start; isType(e, DOMNode::ELEMENT_NODE) && !isUntypedElement(e); e = e->getParentNode())
    XercesSequenceBuilder::setTypeInfo(static_cast<DOMElement *>(e), XS, SchemaSymbols::fgATTVAL_ANYTYPE);
  // Climbs to the node without a parent, the document if there is one, since completeRevalidation
  // generates its events from the top of a tree.
  DOMNode *top = start;
  for(DOMNode *n = start; n != 0; n = n->getParentNode()) top = n;
  forRevalidation_.insert(top);
}

// The copy and its source are walked side by side, the pairs of elements
// still to visit on a stack of their own.
void XercesUpdateFactory::setTypes(DOMNode *copy, const DOMNode *source)
{
  if(isType(copy, DOMNode::ATTRIBUTE_NODE)) {
    copyType(copy, source);
    return;
  }
  // A stack in place of recursion keeps deep documents from using up the call stack.
  std::vector<std::pair<DOMNode *, const DOMNode *>> pending(1, std::make_pair(copy, source));
  while(!pending.empty()) {
    DOMNode *c = pending.back().first;
    const DOMNode *s = pending.back().second;
    pending.pop_back();
    if(!isType(c, DOMNode::ELEMENT_NODE)) continue;
    copyType(c, s);
    DOMNamedNodeMap *attrs = c->getAttributes();
    for(XMLSize_t i = 0; i < attrs->getLength(); ++i) {
      DOMNode *a = attrs->item(i);
      // Attributes are matched by name, not by position, as nothing ties the order of the two maps
      // together. One that the source lacks keeps the type it has.
      const DOMNode *sa = s->getAttributes()->getNamedItemNS(a->getNamespaceURI(), Axis::getLocalName(a));
      if(sa != 0) copyType(a, sa);
    }
    const DOMNode *sc = s->getFirstChild();
    // Children are paired by position, which holds because the copy is a deep import of the source
    // with the same children in the same order.
    for(DOMNode *cc = c->getFirstChild(); cc != 0 && sc != 0; cc = cc->getNextSibling(), sc = sc->getNextSibling())
      if(isType(cc, DOMNode::ELEMENT_NODE)) pending.push_back(std::make_pair(cc, sc));
  }
}

// Puts copies of the update's nodes under `parent` in front of `before`, or at the end when that
// is null. The result tells whether an element or text came in; callers use it to decide on
// removeType, so that adding only comments or processing instructions leaves the parent's type as
// it is.
bool XercesUpdateFactory::insertCopies(const PendingUpdate &update, DOMNode *parent, DOMNode *before,
                                       DOMElement *receiver, DynamicContext *context)
{
  // A document binds no prefixes, so a copy placed under one has nothing to undeclare.
  const bool inherit = context->getInheritNamespaces() || !isType(parent, DOMNode::ELEMENT_NODE);
  // getOwnerDocument is null on a document node, hence the separate case.
  DOMDocument *doc = parent->getNodeType() == DOMNode::DOCUMENT_NODE ? static_cast<DOMDocument *>(parent)
                                                                      : parent->getOwnerDocument();
  // Source types are carried over only to a typed receiver; under a document or an untyped element
  // the copies get none here.
  bool untyped = receiver == 0 || isUntypedElement(receiver);
  bool content = false;
  for(const Item::Ptr &item : update.getValue()) {
    const DOMNode *source = domOf(static_cast<const Node *>(item.get()));
    DOMNode *copy = doc->importNode(source, true);
    // The prefix is set only for a name in a namespace, because the DOM raises an error for a
    // prefix without one.
    if((isType(source, DOMNode::ELEMENT_NODE) || isType(source, DOMNode::ATTRIBUTE_NODE)) &&
       source->getNamespaceURI() != 0 && *source->getNamespaceURI() != 0)
      copy->setPrefix(source->getPrefix());
    if(!untyped) setTypes(copy, source);
    if(!inherit && isType(copy, DOMNode::ELEMENT_NODE)) undeclareInherited(static_cast<DOMElement *>(copy), parent);
    if(isType(copy, DOMNode::ELEMENT_NODE) || isType(copy, DOMNode::TEXT_NODE)) content = true;
    // The anchor stays the same for every copy, which keeps their order: A and then B put before X
    // gives A, B, X.
    parent->insertBefore(copy, before);
  }
  // A copied text node may now stand beside another one; the two are joined after all primitives
  // have run.
  forMerge_.insert(parent);
  return content;
}

void XercesUpdateFactory::addAttributes(const PendingUpdate &update, DOMElement *element)
{
  DOMDocument *doc = element->getOwnerDocument();
  bool untyped = isUntypedElement(element);
  for(const Item::Ptr &item : update.getValue()) {
    const DOMNode *source = domOf(static_cast<const Node *>(item.get()));
    DOMAttr *copy = static_cast<DOMAttr *>(doc->importNode(source, true));
    if(source->getNamespaceURI() != 0 && *source->getNamespaceURI() != 0) copy->setPrefix(source->getPrefix());
    if(!untyped) setTypes(copy, source);
    // The DOM would drop an attribute of the same name. The list removes
    // that one (a delete, replace or rename of it, as the check of the
    // whole list made sure), so it is set aside until then, as a rename
    // does.
    DOMAttr *holder = element->getAttributeNodeNS(copy->getNamespaceURI(), Axis::getLocalName(copy));
    if(holder != 0) {
      element->removeAttributeNode(holder);
      // Once removed, the attribute no longer knows its element, so the owner is stored for
      // ownerOf and for putting it back.
      setAside_[holder] = element;
    }
    element->setAttributeNodeNS(copy);
  }
}

void XercesUpdateFactory::applyInsertInto(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  // The null anchor appends. For a document target the cast gives a null receiver.
  if(insertCopies(update, target, 0, dynamic_cast<DOMElement *>(target), context)) removeType(target);
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyInsertAsLast(const PendingUpdate &update, DynamicContext *context)
{
  // Inserting into a node already appends, so the two primitives can share the code.
  applyInsertInto(update, context);
}

void XercesUpdateFactory::applyInsertAsFirst(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  // An empty target has no first child, and the null anchor then appends.
  if(insertCopies(update, target, target->getFirstChild(), dynamic_cast<DOMElement *>(target), context))
    removeType(target);
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyInsertBefore(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  // The target needs a parent. If the same list also deletes the target, it is still in place
  // here, as deletions come last.
  DOMNode *parent = target->getParentNode();
  if(insertCopies(update, parent, target, dynamic_cast<DOMElement *>(parent), context)) removeType(parent);
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyInsertAfter(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  DOMNode *parent = target->getParentNode();
  // The anchor is null when the target is the last child, which appends. A second insert after the
  // same target lands nearer to it: X and then Y after T gives T, Y, X.
  if(insertCopies(update, parent, target->getNextSibling(), dynamic_cast<DOMElement *>(parent), context))
    removeType(parent);
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyInsertAttributes(const PendingUpdate &update, DynamicContext *context)
{
  DOMElement *target = static_cast<DOMElement *>(targetOf(update));
  addAttributes(update, target);
  // A new attribute can change the element's validity, so the type is reset without a look at what
  // was inserted.
  removeType(target);
  countChange(target->getOwnerDocument());
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyReplaceValue(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  target->setNodeValue(update.getValue().first()->asString(context));
  // The value of an attribute bears on its own type and its owner's, the value of a text node on
  // its parent's. Comments and processing instructions affect no type.
  if(isType(target, DOMNode::ATTRIBUTE_NODE)) {
    removeType(target);
    countChange(target->getOwnerDocument());
  }
  else if((isType(target, DOMNode::TEXT_NODE) || isType(target, DOMNode::CDATA_SECTION_NODE)) &&
          target->getParentNode() != 0) {
    removeType(target->getParentNode());
    // A text node given an empty value goes away.
    forMerge_.insert(target->getParentNode());
  }
  addToPutSet(update.getTarget(), &update, context);
}

// setAside_ is asked first because the DOM reports no owner for an attribute taken off its
// element. The result is null for an attribute that never had one.
DOMElement *XercesUpdateFactory::ownerOf(DOMAttr *attr) const
{
  std::map<DOMAttr *, DOMElement *>::const_iterator aside = setAside_.find(attr);
  return aside == setAside_.end() ? attr->getOwnerElement() : aside->second;
}

// A renamed processing instruction is a new DOM node, while later updates still name the old one;
// the map leads them to the node now in the tree.
DOMNode *XercesUpdateFactory::targetOf(const PendingUpdate &update) const
{
  DOMNode *node = domOf(update.getTarget());
  std::map<const DOMNode *, DOMNode *>::const_iterator renamed = renamedInstructions_.find(node);
  return renamed == renamedInstructions_.end() ? node : renamed->second;
}

void XercesUpdateFactory::applyRename(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  const ATQNameOrDerived *name = static_cast<const ATQNameOrDerived *>(update.getValue().first().get());
  DOMDocument *doc = target->getOwnerDocument();
  DOMNode *renamed = target;
  // The DOM's renameNode takes only elements and attributes, so a processing instruction is
  // replaced by a new one with the same value.
  if(isType(target, DOMNode::PROCESSING_INSTRUCTION_NODE)) {
    renamed = doc->createProcessingInstruction(name->getName(), target->getNodeValue());
    target->getParentNode()->replaceChild(renamed, target);
    // The key is the node the update names, not `target`, so that after a second rename one lookup
    // still finds the latest node.
    renamedInstructions_[domOf(update.getTarget())] = renamed;
  }
  else if(isType(target, DOMNode::ATTRIBUTE_NODE)) {
    // The DOM would drop an attribute that has the new name already. The
    // list removes that one too (its rename, delete or replace comes
    // later), so it is set aside until then.
    DOMAttr *attr = static_cast<DOMAttr *>(target);
    // The attribute may itself be set aside. To swap a and b, the first rename takes b off, sets
    // it aside and turns a into b. The second finds b's element here, meets no holder of the name
    // a, renames b to a and puts it back below.
    DOMElement *owner = ownerOf(attr);
    if(owner != 0) {
      DOMAttr *holder = owner->getAttributeNodeNS(name->getURI(), name->getName());
      if(holder != 0 && holder != attr) {
        owner->removeAttributeNode(holder);
        setAside_[holder] = owner;
      }
    }
    removeType(target);
    // Children need care only under no-inherit and when the new name has a namespace, as otherwise
    // the rename brings no new binding for them to see.
    ChildBindings kept(context->getInheritNamespaces() || emptyURI(name) ? 0 : owner, name->getPrefix());
    renamed = doc->renameNode(target, name->getURI(), name->getName());
    // renameNode gets the local name alone, so the prefix must be set after it.
    if(name->getURI() != 0 && *name->getURI() != 0) renamed->setPrefix(name->getPrefix());
    kept.restore();
    // The entry is keyed by the attribute as it was before the rename, while `renamed` goes onto
    // the element, since renameNode may return another node.
    std::map<DOMAttr *, DOMElement *>::iterator aside = setAside_.find(attr);
    if(aside != setAside_.end()) {
      aside->second->setAttributeNodeNS(static_cast<DOMAttr *>(renamed));
      // The removeType above stopped at the attribute while it was detached, so its element is
      // reset only now.
      removeType(aside->second);
      setAside_.erase(aside);
    }
    countChange(doc);
  }
  else {
    if(isType(target, DOMNode::ELEMENT_NODE)) removeType(target);
    bool keep = !context->getInheritNamespaces() && isType(target, DOMNode::ELEMENT_NODE);
    // The renamed element's new name binds its prefix for the children as well, so their old
    // bindings are read before and restored after.
    ChildBindings kept(keep ? static_cast<DOMElement *>(target) : 0, name->getPrefix());
    renamed = doc->renameNode(target, name->getURI(), name->getName());
    if(name->getURI() != 0 && *name->getURI() != 0) renamed->setPrefix(name->getPrefix());
    kept.restore();
    countChange(doc);
  }
  // The update's own target may no longer be in the tree, so the root is looked for from the
  // renamed node.
  addToPutSet(new XercesNodeImpl(renamed, 0), &update, context);
}

void XercesUpdateFactory::applyDelete(const PendingUpdate &update, DynamicContext *context)
{
  // The node is only marked. Its root can still be found for the put set, and later primitives can
  // still use its place among its siblings.
  forDeletion_.insert(targetOf(update));
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyReplaceNode(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  DOMNode *parent = target->getParentNode();
  insertCopies(update, parent, target, dynamic_cast<DOMElement *>(parent), context);
  // The parent is reset even if nothing was inserted, because the target leaves it in either case.
  removeType(parent);
  forDeletion_.insert(target);
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyReplaceAttribute(const PendingUpdate &update, DynamicContext *context)
{
  DOMAttr *target = static_cast<DOMAttr *>(targetOf(update));
  DOMElement *owner = ownerOf(target);
  // The target is marked even when its replacement has the same name. For a="1" replaced by a="2",
  // addAttributes takes the old attribute off and sets it aside; completeDeletions then finds it
  // detached, and the mark keeps it from being put back.
  forDeletion_.insert(target);
  addAttributes(update, owner);
  removeType(owner);
  if(owner != 0) countChange(owner->getOwnerDocument());
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::applyReplaceElementContent(const PendingUpdate &update, DynamicContext *context)
{
  DOMNode *target = targetOf(update);
  // The children are marked before the new text is appended, or the text would be deleted with
  // them. An empty value adds no text and leaves the element without children.
  for(DOMNode *c = target->getFirstChild(); c != 0; c = c->getNextSibling()) forDeletion_.insert(c);
  const XMLCh *value = update.getValue().isEmpty() ? 0 : update.getValue().first()->asString(context);
  if(value != 0 && *value != 0) target->appendChild(target->getOwnerDocument()->createTextNode(value));
  forMerge_.insert(target);
  removeType(target);
  addToPutSet(update.getTarget(), &update, context);
}

void XercesUpdateFactory::completeDeletions(DynamicContext *)
{
  for(DOMNode *node : forDeletion_) {
    if(isType(node, DOMNode::ATTRIBUTE_NODE)) {
      DOMElement *owner = ownerOf(static_cast<DOMAttr *>(node));
      // An attribute without an element, set aside or current, has nothing to be removed from.
      if(owner == 0) continue;
      // An attribute set aside by a rename is off its element already.
      DOMAttr *attr = static_cast<DOMAttr *>(node);
      if(attr->getOwnerElement() != 0) owner->removeAttributeNode(attr);
      removeType(owner);
      countChange(owner->getOwnerDocument());
      continue;
    }
    DOMNode *parent = node->getParentNode();
    if(parent == 0) continue;
    parent->removeChild(node);
    // Taking a node out can bring two text nodes together, as with the comment in "a<!--x-->b", so
    // the parent is due for a merge.
    forMerge_.insert(parent);
    // Comments and processing instructions do not count for validity, so removing one keeps the
    // parent's type.
    if(isType(node, DOMNode::ELEMENT_NODE) || isType(node, DOMNode::TEXT_NODE) ||
       isType(node, DOMNode::CDATA_SECTION_NODE))
      removeType(parent);
  }
  // An attribute set aside for a rename whose attribute the list then
  // deleted or replaced instead goes back to its element.
  for(const std::pair<DOMAttr *const, DOMElement *> &aside : setAside_)
    if(forDeletion_.count(aside.first) == 0) aside.second->setAttributeNodeNS(aside.first);
}

// Restores the data model's rule that no text node is empty or stands next to another. The
// children "a", "" and "b" become a single "ab" in the first node, which keeps its identity; CDATA
// sections take part like text.
void XercesUpdateFactory::mergeTextNodes()
{
  for(DOMNode *parent : forMerge_) {
    DOMNode *child = parent->getFirstChild();
    while(child != 0) {
      // Read before `child` may be removed, since a removed node has no next sibling to go on
      // from.
      DOMNode *next = child->getNextSibling();
      if(!isType(child, DOMNode::TEXT_NODE) && !isType(child, DOMNode::CDATA_SECTION_NODE)) {
        child = next;
        continue;
      }
      // `child` takes the values of the text nodes that follow it.
      if(next != 0 && (isType(next, DOMNode::TEXT_NODE) || isType(next, DOMNode::CDATA_SECTION_NODE))) {
        XMLBuffer joined(1023);
        joined.set(child->getNodeValue());
        while(next != 0 && (isType(next, DOMNode::TEXT_NODE) || isType(next, DOMNode::CDATA_SECTION_NODE))) {
          joined.append(next->getNodeValue());
          DOMNode *after = next->getNextSibling();
          parent->removeChild(next);
          next = after;
        }
        child->setNodeValue(joined.getRawBuffer());
      }
      // The test covers a lone text node too, such as one that a replace gave an empty value.
      const XMLCh *value = child->getNodeValue();
      if(value == 0 || *value == 0) parent->removeChild(child);
      child = next;
    }
  }
}

// Validates each tree whose types were reset. The events go from the DOM through the argument
// check and the validator to the handler, which writes the types into the same DOM. In skip mode
// the elements keep the xs:anyType that removeType gave them.
void XercesUpdateFactory::completeRevalidation(DynamicContext *context)
{
  if(valMode_ == DocumentCache::VALIDATION_SKIP) return;
  for(DOMNode *root : forRevalidation_) {
    // A new chain is built for each root because the handler keeps its position in the tree. Each
    // filter points at the next, so they are declared from the end of the chain backwards.
    RevalidationEventHandler handler(root);
    SchemaValidatorFilter validator(valMode_ == DocumentCache::VALIDATION_STRICT, &handler,
                                    context->getDocumentCache()->getGrammarResolver(), context->getMemoryManager(),
                                    0);
    ValidateArgumentCheckFilter check(&validator, valMode_, context, 0);
    XercesNodeImpl::generateEvents(root, &check, true, false, true);
    check.endEvent();
  }
}

void XercesUpdateFactory::completeUpdate(DynamicContext *context)
{
  // The order matters. Deletions add parents to forMerge_ and so come before the merge; validation
  // must see the final text; and the documents are written last, with the attributes that
  // validation added.
  completeDeletions(context);
  mergeTextNodes();
  completeRevalidation(context);
  for(const PutItem &item : forPut_) {
    try {
      if(!context->putDocument(item.node, item.uri)) {
        XMLBuffer msg(1023, context->getMemoryManager());
        msg.set(u"Writing of updated document failed for URI \"");
        msg.append(item.uri);
        VINTREL_RAISE_TEXT(UpdateFailed, msg.getRawBuffer(), &item.location);
      }
    }
    catch(XQException &e) {
      // An error with a position keeps it; a line of 0 means none, and the error then gets the
      // place of the update that caused this put.
      if(e.getXQueryLine() == 0) e.setXQueryPosition(&item.location);
      throw;
    }
  }
}
