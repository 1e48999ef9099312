// SequenceType and SequenceType::ItemType: construction, static resolution
// with the schema checks, static types, printing, and node matching.
#include "schema/SequenceType.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/StaticType.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/AnyAtomicType.hpp"
#include "memory/QualifiedName.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// Resolves, checks, statically types and prints sequence types. Static resolution, static typing
// and printing each settle the null item type, which stands for empty-sequence(), then leave the
// item test to ItemType; the occurrence is applied around its result. Static resolution fills
// nameURI_ and typeURI_, which the static type of an atomic test and the printed names read, so a
// type built from prefixed names must be resolved first. The return type of a function test is
// itself a SequenceType, so all three operations recurse through it.
XERCES_CPP_NAMESPACE_USE

// --- SequenceType ------------------------------------------------------------

SequenceType::SequenceType() : itemType_(0), occurrence_(EXACTLY_ONE)
{
}

SequenceType::SequenceType(const XMLCh *typeURI, const XMLCh *typeName, OccurrenceIndicator occur,
                           XPath2MemoryManager *memMgr)
  : itemType_(new(memMgr) ItemType(typeURI, typeName, memMgr)), occurrence_(occur)
{
}

SequenceType::SequenceType(ItemType *itemType, OccurrenceIndicator occur) : itemType_(itemType), occurrence_(occur)
{
}

SequenceType::~SequenceType()
{
  delete itemType_;
}

void SequenceType::setItemType(ItemType *itemType)
{
  // The old item type goes before the new one is stored, so the argument must not be the pointer
  // already held. Null is allowed and turns this into empty-sequence().
  delete itemType_;
  itemType_ = itemType;
}

void SequenceType::staticResolution(StaticContext *context)
{
  // A SequenceType is its own LocationInfo, so errors found in the item type are reported at the
  // position of this sequence type.
  if(itemType_ != 0) itemType_->staticResolution(context, this);
}

void SequenceType::getStaticType(StaticType &st, const StaticContext *context, bool &isExact,
                                 const LocationInfo *location) const
{
  // With no item test there is no cardinality to scale, and nothing is left to check at run time,
  // hence exact.
  if(itemType_ == 0) {
    st = StaticType();
    isExact = true;
    return;
  }
  itemType_->getStaticType(st, context, isExact, location);
  // The item type answers exactly one item, and the occurrence scales that: for xs:integer* the
  // range 1..1 times 0..UNLIMITED gives 0..UNLIMITED. isExact stays as the item type set it, since
  // the cardinality expresses the occurrence in full.
  switch(occurrence_) {
  case ZERO_TO_MANY: st.multiply(0, StaticType::UNLIMITED); break;
  case ONE_TO_MANY: st.multiply(1, StaticType::UNLIMITED); break;
  case ZERO_OR_ONE: st.multiply(0, 1); break;
  case EXACTLY_ONE: break;
  }
}

void SequenceType::toBuffer(XMLBuffer &buffer) const
{
  if(itemType_ == 0) {
    buffer.append(u"empty-sequence()");
    return;
  }
  // The item type is told whether a suffix follows, because a function test may need brackets to
  // keep that suffix from reading as part of its return type.
  itemType_->toBuffer(buffer, occurrence_ != EXACTLY_ONE);
  switch(occurrence_) {
  case ZERO_TO_MANY: buffer.append(u'*'); break;
  case ONE_TO_MANY: buffer.append(u'+'); break;
  case ZERO_OR_ONE: buffer.append(u'?'); break;
  case EXACTLY_ONE: break;
  }
}

// --- ItemType ----------------------------------------------------------------

SequenceType::ItemType::ItemType(ItemTestType test, QualifiedName *name, QualifiedName *type)
  : test_(test), name_(name), type_(type), nameURI_(0), typeURI_(0), allowNilled_(false), argTypes_(0),
    returnType_(0), resolved_(false)
{
}

// The URI is given, so resolved_ starts true; otherwise a null typeURI, meaning no namespace,
// could later be replaced by the default element and type namespace. The pointer is stored as it
// is, so the string must outlive this object.
SequenceType::ItemType::ItemType(const XMLCh *typeURI, const XMLCh *typeName, XPath2MemoryManager *memMgr)
  : test_(ATOMIC_TYPE_TEST), name_(0), type_(new(memMgr) QualifiedName(typeName, memMgr)), nameURI_(0),
    typeURI_(typeURI), allowNilled_(false), argTypes_(0), returnType_(0), resolved_(true)
{
}

// There is no name or type with a prefix to look up, so resolved_ starts true; staticResolution
// still goes on into the return type.
SequenceType::ItemType::ItemType(VectorOfSequenceTypes *argTypes, SequenceType *returnType)
  : test_(FUNCTION_TEST), name_(0), type_(0), nameURI_(0), typeURI_(0), allowNilled_(false), argTypes_(argTypes),
    returnType_(returnType), resolved_(true)
{
}

// The names are copied because each object deletes its own, while the URI strings are shared
// pointers. resolved_ is carried over, so a copy of a resolved test keeps its URIs even if it is
// resolved again in a context with other prefix bindings.
SequenceType::ItemType::ItemType(const ItemType &other)
  : XMemory(other), test_(other.test_),
    name_(other.name_ != 0 ? new QualifiedName(*other.name_) : 0),
    type_(other.type_ != 0 ? new QualifiedName(*other.type_) : 0),
    nameURI_(other.nameURI_),
    typeURI_(other.typeURI_),
    allowNilled_(other.allowNilled_),
    argTypes_(other.argTypes_),
    returnType_(0),
    resolved_(other.resolved_)
{
}

// The argument types and the two URI strings are borrowed and stay with their owners.
SequenceType::ItemType::~ItemType()
{
  delete name_;
  delete type_;
  delete returnType_;
}

// A null or empty prefix counts as none. The result is then the default element and type namespace
// or, without useDefault, null for no namespace.
static const XMLCh *resolvePrefix(const QualifiedName *qname, StaticContext *context, const LocationInfo *location,
                                  bool useDefault)
{
  const XMLCh *prefix = qname->getPrefix();
  if(prefix != 0 && *prefix != 0) return context->getUriBoundToPrefix(prefix, location);
  return useDefault ? context->getDefaultElementAndTypeNS() : 0;
}

// "Type {uri}" + separator + local + the row's text, raised at `site`.
[[noreturn]] static void typeError(VintrelError error, const XMLCh *what, const XMLCh *uri, const XMLCh *separator,
                                   const XMLCh *local, const ErrorSite &site, const LocationInfo *location)
{
  // The separator carries the difference between messages: "}:" gives "Type {urn:a}:size", while
  // "}" gives "Element {urn:a}size".
  XMLBuffer buf(1023);
  buf.append(what);
  buf.append(u" {");
  if(uri != 0) buf.append(uri);
  buf.append(separator);
  if(local != 0) buf.append(local);
  raiseError(error, buf.getRawBuffer(), site, location);
}

void SequenceType::ItemType::staticResolution(StaticContext *context, const LocationInfo *location)
{
  // Prefixes are bound only on the first call, so a later call from another context cannot change
  // the names; a URI already set is kept too.
  if(!resolved_) {
    resolved_ = true;
    if(type_ != 0 && typeURI_ == 0) typeURI_ = resolvePrefix(type_, context, location, true);
    if(name_ != 0 && nameURI_ == 0) {
      // The default namespace covers element names but not attribute names or
      // processing-instruction targets. With default "urn:a", element(n) looks for {urn:a}n, while
      // attribute(n) looks for n in no namespace.
      bool elementName = test_ == ELEMENT_TEST || test_ == SCHEMA_ELEMENT_TEST || test_ == DOCUMENT_TEST ||
                         test_ == DOCUMENT_SCHEMA_ELEMENT_TEST;
      nameURI_ = resolvePrefix(name_, context, location, elementName);
    }
  }

  // The checks below need a document cache and are skipped without one. They sit outside the
  // resolved_ block so that they run for every context the type is resolved in.
  DocumentCache *cache = context->getDocumentCache();
  if(type_ != 0 && cache != 0) {
    if(test_ == ATOMIC_TYPE_TEST) {
      if(!cache->isTypeDefined(typeURI_, type_->getName()))
        typeError(VintrelError::SchemaTypeNotDefined, u"Type", typeURI_, u"}:", type_->getName(), VINTREL_SITE,
                  location);
      // Being defined is not enough for an atomic test: xs:NMTOKENS exists but is a list type, so
      // it ends here. typeError does not return, so this check is reached only for defined types.
      if(!cache->isTypeOrDerivedFromType(typeURI_, type_->getName(), SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                         AnyAtomicType::fgDT_ANYATOMICTYPE))
        typeError(VintrelError::SchemaTypeNotAtomic, u"Type", typeURI_, u"}:", type_->getName(), VINTREL_SITE,
                  location);
    }
    else if(!cache->isTypeDefined(typeURI_, type_->getName())) {
      // Node tests accept any defined type as annotation, so no atomic check follows.
      typeError(VintrelError::SequenceTypeNotDefined, u"Type", typeURI_, u"}", type_->getName(), VINTREL_SITE,
                location);
    }
  }
  if(name_ != 0 && cache != 0) {
    // Only the schema tests need a global declaration. A plain element(n) or attribute(n) may name
    // something that no schema declares.
    if((test_ == SCHEMA_ELEMENT_TEST || test_ == DOCUMENT_SCHEMA_ELEMENT_TEST) &&
       cache->getElementDecl(nameURI_, name_->getName()) == 0)
      typeError(VintrelError::GlobalElementNotDefined, u"Element", nameURI_, u"}", name_->getName(), VINTREL_SITE,
                location);
    if(test_ == SCHEMA_ATTRIBUTE_TEST && cache->getAttributeDecl(nameURI_, name_->getName()) == 0)
      typeError(VintrelError::GlobalAttributeNotDefined, u"Attribute", nameURI_, u"}", name_->getName(), VINTREL_SITE,
                location);
  }
  if(returnType_ != 0) returnType_->staticResolution(context);
}

void SequenceType::ItemType::getStaticType(StaticType &st, const StaticContext *context, bool &isExact,
                                           const LocationInfo *location) const
{
  // A StaticType built below from a node kind alone carries no name or type. For element(a) it
  // therefore covers every element, and isExact must be false so that the name is still tested;
  // for element() nothing is lost.
  bool unnamed = name_ == 0 && type_ == 0;
  switch(test_) {
  case ELEMENT_TEST: st = StaticType(StaticType::ELEMENT_TYPE, 1, 1); isExact = unnamed; break;
  case ATTRIBUTE_TEST: st = StaticType(StaticType::ATTRIBUTE_TYPE, 1, 1); isExact = unnamed; break;
  case SCHEMA_ELEMENT_TEST: st = StaticType(StaticType::ELEMENT_TYPE, 1, 1); isExact = false; break;
  case SCHEMA_ATTRIBUTE_TEST: st = StaticType(StaticType::ATTRIBUTE_TYPE, 1, 1); isExact = false; break;
  case DOCUMENT_SCHEMA_ELEMENT_TEST: st = StaticType(StaticType::DOCUMENT_TYPE, 1, 1); isExact = false; break;
  case ANY_NODE_TEST: st = StaticType(StaticType::NODE_TYPE, 1, 1); isExact = true; break;
  case PI_TEST: st = StaticType(StaticType::PI_TYPE, 1, 1); isExact = name_ == 0; break;
  case COMMENT_TEST: st = StaticType(StaticType::COMMENT_TYPE, 1, 1); isExact = true; break;
  case TEXT_TEST: st = StaticType(StaticType::TEXT_TYPE, 1, 1); isExact = true; break;
  case DOCUMENT_TEST: st = StaticType(StaticType::DOCUMENT_TYPE, 1, 1); isExact = unnamed; break;
  case ANY_ITEM_TEST: st = StaticType(StaticType::ITEM_TYPE, 1, 1); isExact = true; break;
  case ATOMIC_TYPE_TEST: st = StaticType::create(typeURI_, type_->getName(), context, isExact); break;
  case FUNCTION_TEST:
    // No return type marks function(), which any function passes.
    if(returnType_ == 0) {
      st = StaticType(StaticType::FUNCTION_TYPE, 1, 1);
      isExact = true;
    }
    else {
      StaticType ret;
      bool retExact = false;
      returnType_->getStaticType(ret, context, retExact, location);
      uint32_t numArgs = argTypes_ != 0 ? static_cast<uint32_t>(argTypes_->size()) : 0;
      st = StaticType(context->getMemoryManager(), numArgs, ret, 1, 1);
      // Only the number of arguments goes into the StaticType, not their types. So
      // function(xs:string) as item() is never exact, while a test without arguments is as exact
      // as its return type.
      isExact = retExact && numArgs == 0;
    }
    break;
  }
}

// The name as printed: its prefix, "xs:" for the schema namespace, the URI
// in braces, or nothing; then the local name.
static void nameToBuffer(const QualifiedName *qname, const XMLCh *uri, XMLBuffer &buffer)
{
  const XMLCh *prefix = qname->getPrefix();
  // A prefix wins over the URI, so the name prints as it was written: "my:size" rather than
  // "{urn:a}size".
  if(prefix != 0) {
    buffer.append(prefix);
    buffer.append(u':');
  }
  else if(XPath2Utils::equals(uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) && uri != 0) {
    buffer.append(u"xs:");
  }
  else if(uri != 0) {
    buffer.append(u'{');
    buffer.append(uri);
    buffer.append(u'}');
  }
  buffer.append(qname->getName());
}

void SequenceType::ItemType::toBuffer(XMLBuffer &buffer, bool addBrackets) const
{
  // element(N, T) and attribute(N, T): the parts inside the parentheses.
  struct Parts
  {
    // As a local struct of a member function, this may read the private fields of ItemType, which
    // a free function could not.
    static void write(const ItemType *t, XMLBuffer &b)
    {
      if(t->name_ != 0) nameToBuffer(t->name_, t->nameURI_, b);
      if(t->type_ != 0) {
        // A type without a name needs the wildcard in front: "element(*, xs:integer)".
        if(t->name_ == 0) b.append(u'*');
        b.append(u", ");
        nameToBuffer(t->type_, t->typeURI_, b);
      }
    }
  };

  switch(test_) {
  case ELEMENT_TEST:
    buffer.append(u"element(");
    Parts::write(this, buffer);
    buffer.append(u')');
    break;
  case ATTRIBUTE_TEST:
    buffer.append(u"attribute(");
    Parts::write(this, buffer);
    buffer.append(u')');
    break;
  case SCHEMA_ELEMENT_TEST:
    buffer.append(u"schema-element(");
    if(name_ != 0) nameToBuffer(name_, nameURI_, buffer);
    buffer.append(u')');
    break;
  case SCHEMA_ATTRIBUTE_TEST:
    buffer.append(u"schema-attribute(");
    if(name_ != 0) nameToBuffer(name_, nameURI_, buffer);
    buffer.append(u')');
    break;
  case DOCUMENT_TEST:
  case DOCUMENT_SCHEMA_ELEMENT_TEST:
    buffer.append(u"document-node(");
    // Without a name or type the inner test is left out, giving "document-node()".
    if(name_ != 0 || type_ != 0) {
      buffer.append(test_ == DOCUMENT_TEST ? u"element(" : u"schema-element(");
      Parts::write(this, buffer);
      buffer.append(u')');
    }
    buffer.append(u')');
    break;
  case ANY_NODE_TEST: buffer.append(u"node()"); break;
  case PI_TEST:
    buffer.append(u"processing-instruction(");
    if(name_ != 0) buffer.append(name_->getName());
    buffer.append(u')');
    break;
  case COMMENT_TEST: buffer.append(u"comment()"); break;
  case TEXT_TEST: buffer.append(u"text()"); break;
  case ANY_ITEM_TEST: buffer.append(u"item()"); break;
  case ATOMIC_TYPE_TEST: nameToBuffer(type_, typeURI_, buffer); break;
  case FUNCTION_TEST:
    if(returnType_ == 0) {
      buffer.append(u"function()");
    }
    else {
      // With a suffix to follow, "function() as xs:integer" and "?" would read as a return type of
      // xs:integer?, so it prints as "(function() as xs:integer)?". Brackets are added only if the
      // return type has no suffix of its own.
      bool brackets = addBrackets && returnType_->getOccurrenceIndicator() == SequenceType::EXACTLY_ONE;
      if(brackets) buffer.append(u'(');
      buffer.append(u"function(");
      if(argTypes_ != 0) {
        for(VectorOfSequenceTypes::const_iterator i = argTypes_->begin(); i != argTypes_->end(); ++i) {
          if(i != argTypes_->begin()) buffer.append(u',');
          (*i)->toBuffer(buffer);
        }
      }
      buffer.append(u") as ");
      returnType_->toBuffer(buffer);
      if(brackets) buffer.append(u')');
    }
    break;
  }
}
