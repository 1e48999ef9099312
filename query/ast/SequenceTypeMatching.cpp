// Sequence-type matching: item tests against items and nodes, the static
// subtype test between sequence types, the lazy occurrence and item-type
// checks, and the function conversion rules in their static (expression)
// and run-time (value) forms. Defined here, with the expressions the static
// forms build, so that schema/ needs nothing of the expression trees.
#include "schema/SequenceType.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/StringPool.hpp>
#include <xercesc/validators/common/GrammarResolver.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaAttDef.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XPath1CompatConvertFunctionArg.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQPromoteAnyURI.hpp"
#include "ast/XQPromoteNumeric.hpp"
#include "ast/XQPromoteUntyped.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/AnyAtomicType.hpp"
#include "items/FunctionRef.hpp"
#include "memory/QualifiedName.hpp"
#include "runtime/ResultImpl.hpp"
#include "schema/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

using xercesc::SchemaSymbols;
using xercesc::XMLBuffer;

namespace {

// Lets an absent name or type travel on as null, so callers can pass the result straight to a
// comparison or a lookup without a test of their own.
const XMLCh *localName(const QualifiedName *name)
{
  return name == 0 ? 0 : name->getName();
}

// A null answer from dmNilled counts as not nilled, so callers get a plain yes or no for any node
// they pass.
bool isNilled(const Node::Ptr &node, const DynamicContext *context)
{
  RefCountPointer<const ATBooleanOrDerived> nilled = node->dmNilled(context);
  return nilled.notNull() && nilled->isTrue();
}

}

// ---------------------------------------------------------------- item tests

bool SequenceType::ItemType::matches(const Node::Ptr &node, DynamicContext *context) const
{
  // Kinds are compared by address, not by text, so this works only while dmNodeKind hands back the
  // Node constants themselves. A node kind that returned an equal string from elsewhere would fail
  // every kind-specific test below.
  const XMLCh *kind = node->dmNodeKind();
  switch(test_) {
  case ELEMENT_TEST:
    // Kind and name or type are settled first; only then is nilled looked at, and only when the
    // test does not admit nilled elements.
    if(kind != Node::element_string || !matchesNameType(node, context)) return false;
    return allowNilled_ || !isNilled(node, context);
  case ATTRIBUTE_TEST: return kind == Node::attribute_string && matchesNameType(node, context);
  case SCHEMA_ELEMENT_TEST: return kind == Node::element_string && matchesSchemaElement(node, context);
  case SCHEMA_ATTRIBUTE_TEST: {
    if(kind != Node::attribute_string) return false;
    xercesc::SchemaAttDef *decl = context->getDocumentCache()->getAttributeDecl(nameURI_, localName(name_));
    RefCountPointer<const ATQNameOrDerived> qname = node->dmNodeName(context);
    // A node without a name can't satisfy a test that names a declaration, so a null QName fails
    // before it is dereferenced.
    if(qname.isNull() || !XPath2Utils::equals(qname->getName(), localName(name_)) ||
       !XPath2Utils::equals(qname->getURI(), nameURI_))
      return false;
    if(decl != 0 && decl->getDatatypeValidator() != 0) {
      xercesc::DatatypeValidator *dv = decl->getDatatypeValidator();
      if(!node->hasInstanceOfType(dv->getTypeUri(), dv->getTypeLocalName(), context)) return false;
    }
    return true;
  }
  case DOCUMENT_TEST:
  case DOCUMENT_SCHEMA_ELEMENT_TEST: {
    if(kind != Node::document_string) return false;
    // With neither name nor type to check, any document matches and its children are never read.
    // Otherwise a document without an element child falls out of the loop and fails.
    if(name_ == 0 && type_ == 0) return true;
    // Only the first element child counts; other children are skipped.
    Result children = node->dmChildren(context, 0);
    for(Item::Ptr child = children->next(context); child.notNull(); child = children->next(context)) {
      Node::Ptr element = static_cast<const Node *>(child.get());
      if(element->dmNodeKind() != Node::element_string) continue;
      // Both document tests share the search and differ only here, in how the element found is
      // judged. The answer is final either way: a second element child is never tried.
      if(test_ == DOCUMENT_TEST) return matchesNameType(element, context);
      return matchesSchemaElement(element, context);
    }
    return false;
  }
  case ANY_NODE_TEST:
  case ANY_ITEM_TEST: return true;
  case PI_TEST: return kind == Node::processing_instruction_string && matchesNameType(node, context);
  case COMMENT_TEST: return kind == Node::comment_string;
  case TEXT_TEST: return kind == Node::text_string;
  // A node is neither an atomic value nor a function, so these tests fail here; the item overload
  // handles them for items that are not nodes.
  case ATOMIC_TYPE_TEST:
  case FUNCTION_TEST: return false;
  }
  return false;
}

// Nodes go to the node overload, so the switch below sees only atomic values and functions. That
// is why its default refuses: the tests that end there accept nothing but nodes.
bool SequenceType::ItemType::matches(const Item::Ptr &item, DynamicContext *context) const
{
  if(item->isNode()) return matches(Node::Ptr(static_cast<const Node *>(item.get())), context);
  switch(test_) {
  case ANY_ITEM_TEST: return true;
  case ATOMIC_TYPE_TEST: return item->isAtomicValue() && matchesNameType(item, context);
  case FUNCTION_TEST:
    if(!item->isFunction()) return false;
    // Argument and result types are adapted by treat as's conversion, not
    // checked here: only the arity must agree.
    if(returnType_ == 0) return true;
    // A null argument list counts as arity 0, so a test with a result type and no arguments
    // accepts a function of no arguments and refuses one that takes one.
    return static_cast<const FunctionRef *>(item.get())->getNumArgs() == (argTypes_ == 0 ? 0 : argTypes_->size());
  default: return false;
  }
}

// Name and type are independent filters, and a null one lets everything through. A name can be met
// only by a node; a type can be met by an atomic value or a node, while a function item fails
// both. With neither set the answer is true.
bool SequenceType::ItemType::matchesNameType(const Item::Ptr &item, const DynamicContext *context) const
{
  if(name_ != 0) {
    if(!item->isNode()) return false;
    RefCountPointer<const ATQNameOrDerived> qname = static_cast<const Node *>(item.get())->dmNodeName(context);
    if(qname.isNull() || !XPath2Utils::equals(qname->getName(), name_->getName()) ||
       !XPath2Utils::equals(qname->getURI(), nameURI_))
      return false;
  }
  if(type_ != 0) {
    if(item->isAtomicValue())
      return static_cast<const AnyAtomicType *>(item.get())->isInstanceOfType(typeURI_, type_->getName(), context);
    if(item->isNode())
      return static_cast<const Node *>(item.get())->hasInstanceOfType(typeURI_, type_->getName(), context);
    return false;
  }
  return true;
}

// Passes in three steps: the name, directly or through substitution; then the complex type of the
// test's declaration, if it has one; then nilled. The type and nillable checks use the declaration
// that the test names, even when the node matched as a substitute. Without such a declaration
// nothing matches.
bool SequenceType::ItemType::matchesSchemaElement(const Node::Ptr &node, const DynamicContext *context) const
{
  DocumentCache *cache = context->getDocumentCache();
  xercesc::SchemaElementDecl *decl = cache->getElementDecl(nameURI_, localName(name_));
  if(decl == 0) return false;

  RefCountPointer<const ATQNameOrDerived> qname = node->dmNodeName(context);
  if(qname.isNull()) return false;

  if(!XPath2Utils::equals(qname->getName(), localName(name_)) || !XPath2Utils::equals(qname->getURI(), nameURI_)) {
    // The element must be in the test element's substitution group, through
    // any number of intermediate heads.
    xercesc::SchemaElementDecl *own = cache->getElementDecl(qname->getURI(), qname->getName());
    if(own == 0) return false;
    xercesc::GrammarResolver *resolver = cache->getGrammarResolver();
    bool found = false;
    // Climbs from the node's own declaration, one head at a time. If c names b as its head and b
    // names a, a c element meets a test for a on the second round; the climb ends unsuccessfully
    // at a declaration without a head.
    for(xercesc::SchemaElementDecl *head = own->getSubstitutionGroupElem(); head != 0 && !found;
        head = head->getSubstitutionGroupElem()) {
      // Xerces keeps a declaration's namespace as a number, so it must be turned back into a
      // string through the resolver's string pool before it can be compared with nameURI_.
      const XMLCh *headURI = resolver == 0 ? 0 : resolver->getStringPool()->getValueForId(head->getURI());
      found = XPath2Utils::equals(head->getBaseName(), localName(name_)) && XPath2Utils::equals(headURI, nameURI_);
    }
    if(!found) return false;
  }

  xercesc::ComplexTypeInfo *complex = decl->getComplexTypeInfo();
  if(complex != 0 && !node->hasInstanceOfType(complex->getTypeUri(), complex->getTypeLocalName(), context))
    return false;

  if(isNilled(node, context) && (decl->getMiscFlags() & SchemaSymbols::XSD_NILLABLE) == 0) return false;
  return true;
}

// Answers whether every item that other admits is admitted by this test too, judging from the two
// types alone. Where it can't be shown the answer is false, which means "not proven" rather than
// "never matches".
bool SequenceType::ItemType::matches(const ItemType *other, const StaticContext *context) const
{
  switch(test_) {
  case ELEMENT_TEST:
    // A test that refuses nilled elements can't cover one that admits them, but the reverse holds.
    return other->test_ == ELEMENT_TEST && matchesNameType(other, context) && (allowNilled_ || !other->allowNilled_);
  case ATTRIBUTE_TEST:
  case SCHEMA_ELEMENT_TEST:
  case SCHEMA_ATTRIBUTE_TEST:
  case DOCUMENT_SCHEMA_ELEMENT_TEST:
  case PI_TEST:
  case DOCUMENT_TEST:
  case ATOMIC_TYPE_TEST: return other->test_ == test_ && matchesNameType(other, context);
  // Depends on the numeric order of the test enumerators: whatever is numbered up to DOCUMENT_TEST
  // counts as a node test. Inserting or reordering enumerators changes this answer without any
  // compile error.
  case ANY_NODE_TEST: return other->test_ <= DOCUMENT_TEST;
  case COMMENT_TEST:
  case TEXT_TEST: return other->test_ == test_;
  case ANY_ITEM_TEST: return true;
  case FUNCTION_TEST: {
    if(other->test_ != FUNCTION_TEST) return false;
    // Without a result type this test covers every function test. The next line is the converse: a
    // function test with a signature can't cover one that states none.
    if(returnType_ == 0) return true;
    if(other->returnType_ == 0) return false;
    size_t mine = argTypes_ == 0 ? 0 : argTypes_->size();
    size_t theirs = other->argTypes_ == 0 ? 0 : other->argTypes_->size();
    if(mine != theirs) return false;
    // Arguments are contravariant, the result covariant.
    for(size_t i = 0; i < mine; ++i)
      if(!(*other->argTypes_)[i]->matches((*argTypes_)[i], context)) return false;
    return returnType_->matches(other->returnType_, context);
  }
  }
  return false;
}

// A missing name or type in other means "anything", which is wider than a named one, so it fails
// against a name or type set here. Derivation is asked from other towards this: xs:decimal here
// covers xs:integer in other, not the other way round.
bool SequenceType::ItemType::matchesNameType(const ItemType *other, const StaticContext *context) const
{
  if(name_ != 0) {
    if(other->name_ == 0 || !XPath2Utils::equals(name_->getName(), other->name_->getName()) ||
       !XPath2Utils::equals(nameURI_, other->nameURI_))
      return false;
  }
  if(type_ == 0) return true;
  if(other->type_ == 0) return false;
  return context->isTypeOrDerivedFromType(other->typeURI_, other->type_->getName(), typeURI_, type_->getName());
}

// --------------------------------------------------------- static subtypes

bool SequenceType::matches(const SequenceType *other, const StaticContext *context) const
{
  // A null itemType_ stands for the empty sequence. It covers only itself, and is itself covered
  // by the two occurrences that allow zero items. Both cases must be settled here, because the
  // item type is dereferenced at the end.
  if(itemType_ == 0) return other->itemType_ == 0;
  if(other->itemType_ == 0) return occurrence_ == ZERO_TO_MANY || occurrence_ == ZERO_OR_ONE;
  // Each case lists the occurrences whose possible lengths all fit. One-or-more covers exactly-one
  // and itself, but not zero-or-one, since that could be empty.
  switch(occurrence_) {
  case EXACTLY_ONE:
    if(other->occurrence_ != EXACTLY_ONE) return false;
    break;
  case ONE_TO_MANY:
    if(other->occurrence_ != EXACTLY_ONE && other->occurrence_ != ONE_TO_MANY) return false;
    break;
  case ZERO_OR_ONE:
    if(other->occurrence_ != EXACTLY_ONE && other->occurrence_ != ZERO_OR_ONE) return false;
    break;
  case ZERO_TO_MANY: break;
  }
  return itemType_->matches(other->itemType_, context);
}

// ------------------------------------------------------------- lazy checks

namespace {

// context is used only to describe item, so callers that pass no item may leave out both; a caller
// that passes an item must pass the context too.
void raise(const ErrorSite &site, const SequenceType *seqType, const XMLCh *what, const XMLCh *code,
           const LocationInfo *location, DynamicContext *context = 0, const Item::Ptr &item = Item::Ptr())
{
  XMLBuffer buf;
  buf.set(u"Sequence does not match type ");
  seqType->toBuffer(buf);
  buf.append(what);
  if(item.notNull()) item->typeToBuffer(context, buf);
  buf.append(u" [");
  buf.append(code);
  raiseError(VintrelError::TypeMismatchWithCode, buf.getRawBuffer(), site, location);
}

}

// Does all its work on the first call to next, then takes itself out of the chain. For
// exactly-one, input (5) is drawn twice, giving 5 and then null, and 5 is returned; input (5, 6)
// raises before 5 is handed out. One-or-more draws a single item, so the rest stays lazy. The
// sequence type and error code are borrowed and must outlive the result.
class SequenceType::OccurrenceMatchesResult : public ResultImpl
{
public:
  OccurrenceMatchesResult(AdoptedResult parent, const SequenceType *seqType, const LocationInfo *location,
                          const XMLCh *errorCode)
    : ResultImpl(location), seqType_(seqType), parent_(parent), errorCode_(errorCode)
  {
  }

  virtual Item::Ptr next(DynamicContext *context)
  {
    Item::Ptr first = parent_->next(context);
    const SequenceType::OccurrenceIndicator occ = seqType_->getOccurrenceIndicator();

    if(seqType_->getItemType() == 0) {
      if(first.notNull()) raise(VINTREL_SITE, seqType_, u" - the sequence contains items", errorCode_, this);
    }
    else if(first.isNull()) {
      if(occ == EXACTLY_ONE || occ == ONE_TO_MANY)
        raise(VINTREL_SITE, seqType_, u" - the sequence does not contain items", errorCode_, this);
    }
    else if(occ == EXACTLY_ONE || occ == ZERO_OR_ONE) {
      if(parent_->next(context).notNull())
        raise(VINTREL_SITE, seqType_, u" - the sequence contains more than one item", errorCode_, this);
      // The input has just been read to its end, so it is let go here and the owner is given an
      // empty result to continue with.
      parent_ = Result(0);
    }

    // The checks are done: the owner reads the input directly from now on.
    // Assigning to the owner destroys this object, so the rest of the input
    // and the first item are moved to locals first and no member is touched
    // afterwards.
    Result rest(first.isNull() ? Result(0) : parent_);
    Result *owner = getResultPointer();
    *owner = rest;
    return first;
  }

private:
  const SequenceType *seqType_;
  Result parent_;
  const XMLCh *errorCode_;
};

// Checks each item as it is drawn, so a mismatch late in the input is raised only when a consumer
// gets that far; earlier items have been handed out by then. The item type must not be null once
// an item arrives.
class SequenceType::TypeMatchesResult : public ResultImpl
{
public:
  TypeMatchesResult(AdoptedResult parent, const SequenceType *seqType, const LocationInfo *location,
                    const XMLCh *errorCode)
    : ResultImpl(location), seqType_(seqType), parent_(parent), errorCode_(errorCode)
  {
  }

  virtual Item::Ptr next(DynamicContext *context)
  {
    Item::Ptr item = parent_->next(context);
    if(item.isNull()) {
      parent_ = Result(0);
      return 0;
    }
    if(!seqType_->getItemType()->matches(item, context))
      raise(VINTREL_SITE, seqType_, u" - found item of type ", errorCode_, this, context,
            item);
    return item;
  }

private:
  const SequenceType *seqType_;
  Result parent_;
  const XMLCh *errorCode_;
};

Result SequenceType::occurrenceMatches(AdoptedResult toBeTested, const LocationInfo *location,
                                       const XMLCh *errorCode) const
{
  return new OccurrenceMatchesResult(toBeTested, this, location, errorCode);
}

Result SequenceType::typeMatches(AdoptedResult toBeTested, const LocationInfo *location,
                                 const XMLCh *errorCode) const
{
  return new TypeMatchesResult(toBeTested, this, location, errorCode);
}

// The occurrence check sits inside, so it sees the input first. For the empty sequence type it
// raises on any item, which keeps the type check from reaching its null item type.
Result SequenceType::matches(AdoptedResult toBeTested, const LocationInfo *location, const XMLCh *errorCode) const
{
  return typeMatches(occurrenceMatches(toBeTested, location, errorCode), location, errorCode);
}

// ----------------------------------------------------- function conversion

namespace {

// Takes the concrete node type and returns the base pointer, so each wrapper can be built, given
// its location and assigned back to arg in one expression.
template <class T>
ASTNode *located(T *node, const LocationInfo *location)
{
  node->setLocationInfo(location);
  return node;
}

bool isAnyAtomicType(const XMLCh *uri, const XMLCh *name)
{
  return XPath2Utils::equals(uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) &&
         XPath2Utils::equals(name, AnyAtomicType::fgDT_ANYATOMICTYPE);
}

}

// Wraps arg from the inside out, so evaluation runs in the order of the lines. For an atomic type
// outside XPath 1.0 mode that is atomize, untyped, numeric and anyURI promotion, then treat as.
// Atomizing must come first, since the promotions work on atomic values; treat as must come last,
// so that it judges the converted values.
ASTNode *SequenceType::convertFunctionArg(ASTNode *arg, StaticContext *context, bool numericFunction,
                                          const LocationInfo *location)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  if(itemType_ != 0) {
    const bool atomic = itemType_->getItemTestType() == ItemType::ATOMIC_TYPE_TEST;
    const XMLCh *uri = itemType_->getTypeURI();
    const XMLCh *name = localName(itemType_->getType());

    if(atomic) arg = located(new(mm) XQAtomize(arg, mm), location);
    // Compatibility mode replaces the promotions instead of adding to them. A parameter that
    // allows many items gets neither, only atomization if atomic, and treat as.
    if(context->getXPath1CompatibilityMode()) {
      if(occurrence_ == EXACTLY_ONE || occurrence_ == ZERO_OR_ONE)
        arg = located(new(mm) XPath1CompatConvertFunctionArg(arg, this, mm), location);
    }
    else if(atomic) {
      // The numeric functions receive untyped values as xs:double.
      if(numericFunction && isAnyAtomicType(uri, name))
        arg = located(new(mm) XQPromoteUntyped(arg, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_DOUBLE,
                                               mm),
                      location);
      else
        arg = located(new(mm) XQPromoteUntyped(arg, uri, name, mm), location);
      arg = located(new(mm) XQPromoteNumeric(arg, uri, name, mm), location);
      arg = located(new(mm) XQPromoteAnyURI(arg, uri, name, mm), location);
    }
  }
  return located(new(mm) XQTreatAs(arg, this, mm), location);
}

// Run-time counterpart of the expression form, with the same order of steps. It only links lazy
// results together; conversion and type errors happen when the returned result is read.
Result SequenceType::convertFunctionArg(AdoptedResult input, DynamicContext *context, bool xpath1Compatible,
                                        const LocationInfo *location, const XMLCh *errorCode)
{
  Result result(input);
  if(itemType_ != 0) {
    const bool atomic = itemType_->getItemTestType() == ItemType::ATOMIC_TYPE_TEST;
    const XMLCh *uri = itemType_->getTypeURI();
    const XMLCh *name = localName(itemType_->getType());

    if(atomic) result = new AtomizeResult(location, result);
    if(xpath1Compatible) {
      if(occurrence_ == EXACTLY_ONE || occurrence_ == ZERO_OR_ONE)
        result = new XPath1CompatConvertFunctionArgResult(location, result, this);
    }
    else if(atomic) {
      // xs:anyAtomicType takes every atomic value as it is; it has no
      // primitive type to look up.
      if(isAnyAtomicType(uri, name)) return matches(result, location, errorCode);
      bool isPrimitive = false;
      AnyAtomicType::AtomicObjectType index = context->getItemFactory()->getPrimitiveTypeIndex(uri, name, isPrimitive);
      result = new PromoteUntypedResult(location, result, isPrimitive, index, uri, name);
      // Numeric and anyURI promotion are added only for the built-in targets that can use them. A
      // parameter of xs:double gets untyped then numeric promotion, xs:string gets untyped then
      // anyURI, and xs:integer gets untyped alone.
      if(XPath2Utils::equals(uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA)) {
        if(XPath2Utils::equals(name, SchemaSymbols::fgDT_DOUBLE) || XPath2Utils::equals(name, SchemaSymbols::fgDT_FLOAT))
          result = new PromoteNumericResult(location, result, index);
        else if(XPath2Utils::equals(name, SchemaSymbols::fgDT_STRING))
          result = new PromoteAnyURIResult(location, result);
      }
    }
  }
  return matches(result, location, errorCode);
}
