// XQElementConstructor: namespace declarations, attribute checks and
// wrapping at resolution, typing, the element's events; the content checks
// of ElemConstructFilter.
#include "ast/XQElementConstructor.hpp"
#include "ast/ExpressionDepth.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>

#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQAtomize.hpp"
#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQContentSequence.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQNameExpression.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "events/NoInheritFilter.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "items/Node.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

// The annotation of an element constructed without preserve.
const XMLCh untypedName[] = u"untyped";

// The declared prefix of a namespace declaration attribute ("" for the
// default namespace), or null for any other attribute.
const XMLCh *declaredPrefix(const ASTNode *attr)
{
  // The cast is unchecked, so the caller must pass a DOM constructor; resolveAttributes does so
  // for the front of the attribute list.
  const ASTNode *name = static_cast<const XQDOMConstructor *>(attr)->getName();
  // A direct name is still unresolved here, so the test works on the lexical QName. It has to run
  // before the attribute's own resolution turns that name into something else.
  if(name == 0 || name->getType() != ASTNode::DIRECT_NAME) return 0;
  const XMLCh *qname = static_cast<const XQDirectName *>(name)->getQName();
  if(XPath2Utils::equals(qname, xercesc::XMLUni::fgXMLNSString)) return xercesc::XMLUni::fgZeroLenString;
  static const std::u16string xmlnsColon = u"xmlns:";
  const std::u16string q(qname);
  // The colon is part of the comparison: "xmlns:p" gives "p", while a name such as "xmlnsp" falls
  // through to null and stays an ordinary attribute.
  if(q.compare(0, xmlnsColon.size(), xmlnsColon) == 0) return XPath2NSUtils::getLocalName(qname);
  return 0;
}

// The QName literal a resolved direct attribute name came to.
const XQQNameLiteral *nameLiteral(const ASTNode *name)
{
  // The wrappers are peeled from the outside in, and each one is optional. The order of the three
  // tests matters: a treat-as inside a name expression is reached, but the reverse nesting would
  // end in null.
  if(name->getType() == ASTNode::NAME_EXPRESSION) name = static_cast<const XQNameExpression *>(name)->getExpression();
  if(name->getType() == ASTNode::TREAT_AS) name = static_cast<const XQTreatAs *>(name)->getExpression();
  if(name->getType() == ASTNode::ATOMIZE) name = static_cast<const XQAtomize *>(name)->getExpression();
  return name->getType() == ASTNode::QNAME_LITERAL ? static_cast<const XQQNameLiteral *>(name) : 0;
}

// The literal name of `attr` when it is an attribute constructor with one,
// else null.
const XQQNameLiteral *directAttributeName(const ASTNode *attr)
{
  if(attr->getType() != ASTNode::DOM_CONSTRUCTOR) return 0;
  const XQDOMConstructor *constructor = static_cast<const XQDOMConstructor *>(attr);
  if(constructor->getNodeType() != Node::attribute_string) return 0;
  return nameLiteral(constructor->getName());
}

} // namespace

XQElementConstructor::XQElementConstructor(ASTNode *name, VectorOfASTNode *attrs, VectorOfASTNode *children,
                                           XPath2MemoryManager *memMgr)
  : XQDOMConstructor(memMgr), namespaceExpr(0), name_(name), attrs_(attrs), children_(children), namespaces_(0),
    flat_(UNKNOWN_SHAPE)
{
}

XQElementConstructor::XQElementConstructor(ASTNode *name, VectorOfASTNode *attrs, VectorOfASTNode *children,
                                           Namespaces *namespaces, XPath2MemoryManager *memMgr)
  : XQDOMConstructor(memMgr), namespaceExpr(0), name_(name), attrs_(attrs), children_(children),
    namespaces_(namespaces), flat_(UNKNOWN_SHAPE)
{
}

const XMLCh *XQElementConstructor::getNodeType() const
{
  return Node::element_string;
}

// Consumes the leading namespace declarations of attrs_, binding each in `resolver` and recording
// it in namespaces_, then resolves the attributes that are left and compares their names.
// `declared` is only ever set to true, so the caller must initialise it.
void XQElementConstructor::resolveAttributes(StaticContext *context, bool &declared, VintrelNSResolverImpl *resolver)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  std::unique_ptr<DynamicContext> dContext(context->createDynamicContext(xercesc::XMLPlatformUtils::fgMemoryManager));
  dContext->setMemoryManager(mm);

  // The declarations stand first: take them out of the list one by one.
  while(!attrs_->empty()) {
    const XMLCh *prefix = declaredPrefix(attrs_->front());
    // The first entry that is no declaration ends the loop, so the split relies on the
    // declarations being at the front.
    if(prefix == 0) break;
    const VectorOfASTNode *parts = static_cast<XQDOMConstructor *>(attrs_->front())->getChildren();
    // A declaration without value parts keeps this empty URI: xmlns="" passes through the code
    // below as prefix "" bound to "".
    const XMLCh *uri = xercesc::XMLUni::fgZeroLenString;
    if(parts != 0 && !parts->empty()) {
      const ASTNode *part = parts->front();
      // The value must be known during resolution, because the names resolved next depend on it.
      // Two parts, or one part of another kind such as an enclosed expression, are refused; a
      // sequence that yields no item is refused just below.
      if(parts->size() > 1 || (part->getType() != LITERAL && part->getType() != SEQUENCE))
        VINTREL_RAISE(NamespaceDeclarationNotLiteral, this);
      Item::Ptr value = part->createResult(dContext.get(), 0)->next(dContext.get());
      if(value.isNull())
        VINTREL_RAISE(NamespaceDeclarationNotLiteral, this);
      uri = value->asString(dContext.get());
    }

    // The default namespace is held in two places, the context's default for element and type
    // names and the resolver's binding for "". Both must be set, or the two lookups would
    // disagree.
    if(*prefix == 0) {
      if(XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLURIName)) VINTREL_RAISE(XMLNamespaceAsDefault, this);
      context->setDefaultElementAndTypeNS(mm->getPooledString(uri));
      resolver->addNamespaceBinding(prefix, uri);
    }
    else {
      VintrelNSResolverImpl::forbiddenBindingCheck(prefix, uri, this);
      resolver->addNamespaceBinding(prefix, uri);
    }
    // The table is made with adoption off and keeps the pointers it is given. Key and value are
    // therefore pooled strings, which do not depend on the attribute released a few lines below.
    if(namespaces_ == 0) namespaces_ = new(mm) Namespaces(5, false, mm);
    if(namespaces_->containsKey(prefix))
      VINTREL_RAISE(NamespaceDeclaredTwice, this);
    namespaces_->put(const_cast<XMLCh *>(mm->getPooledString(prefix)), const_cast<XMLCh *>(mm->getPooledString(uri)));
    declared = true;
    // The attribute is released before its pointer leaves the list. Afterwards attrs_ holds
    // ordinary attributes alone, which is what the later passes expect.
    attrs_->front()->release();
    attrs_->erase(attrs_->begin());
  }

  // This waits until all declarations are bound, so that in an element with xmlns:p="u" the
  // attribute p:x finds its prefix.
  for(VectorOfASTNode::iterator i = attrs_->begin(); i != attrs_->end(); ++i) *i = (*i)->staticResolution(context);

  // Direct attributes must differ in their expanded names.
  std::set<std::u16string> seen;
  for(VectorOfASTNode::iterator i = attrs_->begin(); i != attrs_->end(); ++i) {
    const XQQNameLiteral *literal = nameLiteral(static_cast<XQDOMConstructor *>(*i)->getName());
    // A computed name has no value to compare yet. generateEvents sends the attributes of such an
    // element through the filter, which compares the names at run time.
    if(literal == 0) continue;
    std::u16string key;
    // Names are compared by URI, not by prefix: with p and q both bound to "u", p:x and q:x both
    // give "{u}x" and the second raises. An unprefixed x gives plain "x", since a default
    // namespace does not apply to attributes.
    if(nullIfEmpty(literal->getPrefix()) != 0) {
      key = u"{";
      if(literal->getURI() != 0) key += literal->getURI();
      key += u"}";
    }
    key += literal->getLocalname();
    if(!seen.insert(key).second)
      VINTREL_RAISE(DirectAttributeTwice, this);
  }
}

// Resolves attributes first, then the name, then the content, all within the new namespace scope.
// The answer may be a different node from this one, so the caller has to put the returned node in
// the tree.
ASTNode *XQElementConstructor::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The scope comes from the memory manager and not from the stack, because the namespace binding
  // made at the end goes on using it after this method returns.
  VintrelNSResolverImpl *scope =
    new(mm->allocate(sizeof(VintrelNSResolverImpl))) VintrelNSResolverImpl(mm, 0, context->getNSResolver());
  bool declared = false;
  {
    AutoNsScopeReset scopeReset(context, scope);
    // The declarations must be in force before the element's own name is resolved: in <p:a
    // xmlns:p="u"/> the prefix p is declared by the very element that uses it.
    if(attrs_ != 0) resolveAttributes(context, declared, scope);

    ASTNodeImpl *name = new(mm) XQNameExpression(name_, mm);
    name->setLocationInfo(this);
    name_ = name->staticResolution(context);

    for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i) {
      ASTNodeImpl *content = new(mm) XQContentSequence(*i, mm);
      content->setLocationInfo(this);
      *i = content->staticResolution(context);
    }
  }
  // Without declarations the scope adds nothing to the one around it, so the constructor needs no
  // wrapper.
  if(!declared) return this;
  // The scope again at every evaluation, for computed names in the content.
  ASTNodeImpl *binding = new(mm) XQNamespaceBinding(scope, this, mm);
  binding->setLocationInfo(this);
  return binding;
}

ASTNode *XQElementConstructor::staticTypingImpl(StaticContext *)
{
  // Starting from an empty analysis lets typing run again without keeping results of operands that
  // have since changed.
  src_.clear();
  if(attrs_ != 0)
    for(VectorOfASTNode::iterator i = attrs_->begin(); i != attrs_->end(); ++i) src_.add((*i)->getStaticAnalysis());
  // addOperand is given the error for an updating expression in this position; the name and the
  // content each have their own.
  addOperand(name_, VINTREL_SITE, VintrelError::UpdatingElementName);
  for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i)
    addOperand(*i, VINTREL_SITE, VintrelError::UpdatingElementContent);
  setConstructedType(StaticType(StaticType::ELEMENT_TYPE, 1, 1));
  // The shape depends on the static types of the content, so an answer learnt before this typing
  // may no longer hold.
  forgetShape();
  return this;
}

// The xml prefix and the XML namespace must occur together or not at all: prefix xml with URI "u"
// raises, and so does prefix p with the XML namespace. Either half of the xmlns pair raises by
// itself.
void XQElementConstructor::checkReservedName(const XMLCh *prefix, const XMLCh *uri) const
{
  const bool xmlPrefix = XPath2Utils::equals(prefix, xercesc::XMLUni::fgXMLString);
  const bool xmlURI = XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLURIName);
  if(XPath2Utils::equals(prefix, xercesc::XMLUni::fgXMLNSString) ||
     XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLNSURIName) || xmlPrefix != xmlURI)
    VINTREL_RAISE(ReservedElementName, this);
}

RefCountPointer<EventGenerator> XQElementConstructor::generateEvents(EventHandler *events, DynamicContext *context,
                                                                     bool preserveNS, bool preserveType) const
{
  // Made only when needed: it keeps two tables of its own.
  std::optional<NoInheritFilter> noInherit;
  // The filter object lives at function scope because `events` points to it from here on, up to
  // the end event.
  if(!context->getInheritNamespaces()) {
    noInherit.emplace(events, context->getMemoryManager());
    events = &*noInherit;
  }

  Item::Ptr nameItem;
  const ConstructedName name = evaluateName(name_, nameItem, context);
  const XMLCh *prefix = name.prefix;
  const XMLCh *uri = name.uri;
  const XMLCh *localName = name.localName;
  checkReservedName(prefix, uri);
  // The start event goes to `events` before the content filter exists. Sent through the filter it
  // would raise the nesting level to 1 and count as content, and the element's own attributes
  // would go unchecked or be refused.
  events->startElementEvent(prefix, uri, localName);

  ElemConstructFilter filter(events, this, context->getMemoryManager());
  // Direct attributes come before any content and differ in their names,
  // so they need no check of their own: they go straight on, and the
  // filter learns their names when a namespace or a later attribute is
  // checked.
  bool direct = attrs_ != 0 && !attrs_->empty();
  // One attribute without a literal name is enough to send the whole list through the filter,
  // since a computed name may equal any of the others.
  if(direct)
    for(VectorOfASTNode::const_iterator i = attrs_->begin(); direct && i != attrs_->end(); ++i)
      direct = directAttributeName(*i) != 0;
  if(direct) filter.directAttributes(attrs_);
  if(namespaces_ != 0) {
    xercesc::RefHashTableOfEnumerator<XMLCh, xercesc::StringHasher> e(namespaces_, false,
                                                                      context->getMemoryManager());
    while(e.hasMoreElements()) {
      const XMLCh *nsPrefix = static_cast<const XMLCh *>(e.nextElementKey());
      // The table stores "" for the default prefix and for an empty URI, while the events carry
      // null for both. These events go through the filter even when the attributes bypass it, so a
      // namespace node in the content that repeats a declared prefix is caught.
      filter.namespaceEvent(nullIfEmpty(nsPrefix), nullIfEmpty(namespaces_->get(nsPrefix)));
    }
  }
  if(attrs_ != 0) {
    EventHandler *attributes = direct ? events : static_cast<EventHandler *>(&filter);
    for(VectorOfASTNode::const_iterator i = attrs_->begin(); i != attrs_->end(); ++i)
      (*i)->generateAndTailCall(attributes, context, preserveNS, preserveType);
  }
  // Content takes the filter in both cases, as an enclosed expression may yield attributes. For <a
  // x="1">{attribute x {2}}</a> the first x bypasses the filter and the second is refused as a
  // duplicate.
  for(VectorOfASTNode::const_iterator i = children_->begin(); i != children_->end(); ++i)
    (*i)->generateAndTailCall(&filter, context, preserveNS, preserveType);

  const bool preserve = context->getConstructionMode() == StaticContext::CONSTRUCTION_MODE_PRESERVE;
  // The end event bypasses the filter as the start event did, which keeps the filter's level
  // balanced.
  events->endElementEvent(prefix, uri, localName, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                          preserve ? xercesc::SchemaSymbols::fgATTVAL_ANYTYPE : untypedName);
  return RefCountPointer<EventGenerator>();
}

namespace {

// The literal name of an attribute constructor whose event the attribute
// constructor sends as it is: neither a namespace declaration (an error)
// nor xml:id (collapsed and typed xs:ID). Null for any other.
const XQQNameLiteral *plainAttributeName(const ASTNode *attr)
{
  if(attr->getType() != ASTNode::DOM_CONSTRUCTOR) return 0;
  const XQDOMConstructor *constructor = static_cast<const XQDOMConstructor *>(attr);
  if(constructor->getNodeType() != Node::attribute_string) return 0;
  const ASTNode *name = constructor->getName();
  // Unlike nameLiteral, this does not look through wrappers, because buildFlat casts the
  // attribute's name directly to a QName literal. Relaxing this test would make that cast invalid.
  if(name->getType() != ASTNode::QNAME_LITERAL) return 0;
  const XQQNameLiteral *literal = static_cast<const XQQNameLiteral *>(name);
  const XMLCh *uri = literal->getURI();
  const XMLCh *localName = literal->getLocalname();
  if(uri == 0 || *uri == 0) return XPath2Utils::equals(localName, xercesc::XMLUni::fgXMLNSString) ? 0 : literal;
  if(XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLNSURIName)) return 0;
  if(XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLURIName) && XPath2Utils::equals(localName, u"id")) return 0;
  return literal;
}

} // namespace

// Each condition here backs an unchecked cast or an omitted check in buildFlat, so the two must
// change together. An element without children passes, as the content loop then finds nothing to
// object to.
bool XQElementConstructor::learnFlatShape() const
{
  bool known = namespaces_ == 0 && name_->getType() == QNAME_LITERAL;
  // Zero or more text nodes: content that may turn out empty still qualifies, but a type that
  // admits attributes or elements does not.
  const StaticType text(StaticType::TEXT_TYPE, 0, StaticType::UNLIMITED);
  for(VectorOfASTNode::const_iterator i = children_->begin(); known && i != children_->end(); ++i)
    known = (*i)->getStaticAnalysis().getStaticType().isType(text);
  if(attrs_ != 0)
    for(VectorOfASTNode::const_iterator i = attrs_->begin(); known && i != attrs_->end(); ++i)
      known = plainAttributeName(*i) != 0;
  // Relaxed order is enough: threads that get here together work out the same answer from the same
  // finished tree, and no other data is published through the flag.
  flat_.store(known ? 1 : 0, std::memory_order_relaxed);
  return known;
}

Item::Ptr XQElementConstructor::buildFlat(DynamicContext *context) const
{
  // Namespace inheritance is tested on each call and not stored with the shape, because it belongs
  // to the context. With inheritance off, generateEvents puts a NoInheritFilter in the path, which
  // this shortcut has no counterpart for.
  if(!hasFlatShape() || !context->getInheritNamespaces()) return 0;
  const size_t numAttributes = attrs_ == 0 ? 0 : attrs_->size();

  // The events generateEvents sends for such an element, in its order,
  // each to the document's own handler.
  const XQQNameLiteral *literal = static_cast<const XQQNameLiteral *>(name_);
  const ConstructedName name{nullIfEmpty(literal->getPrefix()), nullIfEmpty(literal->getURI()),
                             literal->getLocalname()};
  checkReservedName(name.prefix, name.uri);
  // The element, one text node that the content's texts join in, and the
  // terminator.
  const unsigned int attributeRecords = static_cast<unsigned int>(numAttributes == 0 ? 0 : numAttributes + 1);
  FastXDMDocument::Ptr document(
    FastXDMDocument::create(children_->empty() ? 2 : 3, attributeRecords, 0, context->getMemoryManager()));
  FastXDMDocument *events = document.get();
  events->FastXDMDocument::startElementEvent(name.prefix, name.uri, name.localName);
  for(size_t i = 0; i < numAttributes; ++i) {
    const XQDOMConstructor *attr = static_cast<const XQDOMConstructor *>((*attrs_)[i]);
    const XQQNameLiteral *attrName = static_cast<const XQQNameLiteral *>(attr->getName());
    // The item and the buffer are handed to stringValue along with the operands and stay in scope
    // until flatAttribute has taken the value, which may point into either of them.
    Item::Ptr valueItem;
    std::optional<xercesc::XMLBuffer> joined;
    const XMLCh *value = stringValue(attr->getChildren(), joined, valueItem, context);
    events->flatAttribute(nullIfEmpty(attrName->getPrefix()), nullIfEmpty(attrName->getURI()),
                          attrName->getLocalname(), value);
  }
  for(VectorOfASTNode::const_iterator i = children_->begin(); i != children_->end(); ++i)
    (*i)->generateAndTailCall(events, context, true, true);
  const bool preserve = context->getConstructionMode() == StaticContext::CONSTRUCTION_MODE_PRESERVE;
  events->endFlatElement(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                         preserve ? xercesc::SchemaSymbols::fgATTVAL_ANYTYPE : untypedName);
  // The element was the first event sent, so it is node 0 of the new document. The node is given
  // the counted document pointer, not the bare `events`.
  return new FastXDMNodeImpl(document, document->getNode(0));
}

ElemConstructFilter::ElemConstructFilter(EventHandler *next, const LocationInfo *location, XPath2MemoryManager *)
  : EventFilter(next), location_(location), level_(0), contentSeen_(false)
{
}

// `events` must not be null, as it is dereferenced at once. A caller that gets a document must
// then write content to it and no attributes or namespaces of this element, for those would escape
// the checks.
FastXDMDocument *ElemConstructFilter::contentDocument(EventHandler *events)
{
  // Exact types only: a derived filter or document may act on events.
  if(typeid(*events) != typeid(ElemConstructFilter)) return 0;
  ElemConstructFilter *innermost = static_cast<ElemConstructFilter *>(events);
  EventHandler *next = innermost->next_;
  while(next != 0 && typeid(*next) == typeid(ElemConstructFilter))
    next = static_cast<ElemConstructFilter *>(next)->next_;
  // The flag is set only after this last test, so a failed lookup leaves the filter as it was and
  // the caller can still send events.
  if(next == 0 || typeid(*next) != typeid(FastXDMDocument)) return 0;
  innermost->contentSeen_ = true;
  return static_cast<FastXDMDocument *>(next);
}

void ElemConstructFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  contentSeen_ = true;
  // The level counts open elements below the constructed one. In <a><b c="1"/></a> the filter of a
  // is at level 1 when c arrives and ignores it; back at level 0, a further attribute is refused
  // because b was content.
  ++level_;
  EventFilter::startElementEvent(prefix, uri, localname);
}

void ElemConstructFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                          const XMLCh *typeURI, const XMLCh *typeName)
{
  EventFilter::endElementEvent(prefix, uri, localname, typeURI, typeName);
  --level_;
}

void ElemConstructFilter::piEvent(const XMLCh *target, const XMLCh *value)
{
  contentSeen_ = true;
  EventFilter::piEvent(target, value);
}

// A text with no characters makes no node in the element, so it is no
// content that an attribute after it would follow.
void ElemConstructFilter::textEvent(const XMLCh *value)
{
  if(value != 0 && *value != 0) contentSeen_ = true;
  EventFilter::textEvent(value);
}

void ElemConstructFilter::textEvent(const XMLCh *value, unsigned int length)
{
  // The length alone decides here, and the characters are not read.
  if(length != 0) contentSeen_ = true;
  EventFilter::textEvent(value, length);
}

void ElemConstructFilter::commentEvent(const XMLCh *value)
{
  contentSeen_ = true;
  EventFilter::commentEvent(value);
}

bool ElemConstructFilter::Seen::insert(const XMLCh *first, const XMLCh *second)
{
  if(first == 0) first = u"";
  // The local name is compared before the URI, as it is more likely to differ when attributes
  // share a namespace.
  for(int i = 0; i < numFew_; ++i)
    if(XPath2Utils::equals(few_[i].second.c_str(), second) && XPath2Utils::equals(few_[i].first.c_str(), first))
      return false;
  if(numFew_ < FEW) {
    few_[numFew_].first = first;
    few_[numFew_].second = second;
    ++numFew_;
    return true;
  }
  // The fifth distinct name is the first to reach the set. Names in the array are never removed,
  // so the scan above and this insertion together cover all names met.
  return more_.insert(Name(first, second)).second;
}

void ElemConstructFilter::check(const XMLCh *first, const XMLCh *second, const ErrorSite &site, VintrelError early,
                                VintrelError twice)
{
  // Attributes and namespaces of nested elements pass through this filter too, but their own
  // constructors answer for them.
  if(level_ != 0) return;
  // The order test comes before the duplicate test, so an attribute that is both late and repeated
  // is reported as late.
  if(contentSeen_) raiseError(early, site, location_);
  if(seen_ == nullptr) {
    seen_.reset(new Seen);
    if(direct_ != nullptr)
      for(const ASTNode *attr : *direct_) {
        // The result is used without a null test: generateEvents hands over the list only when
        // each of its attributes has a literal name.
        const XQQNameLiteral *name = directAttributeName(attr);
        seen_->insert(name->getURI(), name->getLocalname());
      }
  }
  if(!seen_->insert(first, second)) raiseError(twice, site, location_);
}

void ElemConstructFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                         const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  // The check comes before forwarding, so a refused attribute never reaches the next handler.
  check(uri, localname, VINTREL_SITE, VintrelError::AttributeAfterContent, VintrelError::AttributeTwice);
  EventFilter::attributeEvent(prefix, uri, localname, value, typeURI, typeName);
}

void ElemConstructFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  // The empty second part keeps prefixes apart from attribute names in the shared table, since an
  // attribute's local name is not empty. The URI is not compared: a prefix sent twice is refused
  // even with the same URI.
  check(prefix, u"", VINTREL_SITE, VintrelError::NamespaceAfterContent, VintrelError::NamespaceTwice);
  EventFilter::namespaceEvent(prefix, uri);
}
