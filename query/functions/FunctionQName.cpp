// The QName functions.
#include "functions/FunctionQName.hpp"

#include <xercesc/util/XMLChar.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

// Builds QNames, takes them apart and looks up the namespaces in scope on an element. This macro
// gives each class its name, argument limits and a constructor that fixes the static type, so the
// classes differ only in createSequence. The from-QName functions share qnameArg, while the
// functions that take an element walk its namespace nodes through eachNamespace with a visitor
// that decides when to stop. An absent prefix may appear as null or as an empty string, and each
// function brings it to one form before comparing.
#define VINTREL_QNAME_FUNCTION(Class, localName, min, max, signature, type, minItems, maxItems) \
  const XMLCh Class::name[] = localName;                                                        \
  const unsigned int Class::minArgs = min;                                                      \
  const unsigned int Class::maxArgs = max;                                                      \
  Class::Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)                        \
    : ConstantFoldingFunction(name, minArgs, maxArgs, signature, args, memMgr)                  \
  {                                                                                             \
    src_.getStaticType() = StaticType(type, minItems, maxItems);                                \
  }

// The last two arguments bound the number of result items. QName yields exactly one, since its
// empty URI argument is a valid value; the others may yield none, and only in-scope-prefixes may
// yield more than one.
VINTREL_QNAME_FUNCTION(FunctionQName, u"QName", 2, 2, "string?, string", StaticType::QNAME_TYPE, 1, 1)
VINTREL_QNAME_FUNCTION(FunctionResolveQName, u"resolve-QName", 2, 2, "string?, element()", StaticType::QNAME_TYPE, 0,
                       1)
VINTREL_QNAME_FUNCTION(FunctionPrefixFromQName, u"prefix-from-QName", 1, 1, "QName?", StaticType::STRING_TYPE, 0, 1)
VINTREL_QNAME_FUNCTION(FunctionLocalNameFromQName, u"local-name-from-QName", 1, 1, "QName?", StaticType::STRING_TYPE,
                       0, 1)
VINTREL_QNAME_FUNCTION(FunctionNamespaceURIFromQName, u"namespace-uri-from-QName", 1, 1, "QName?",
                       StaticType::ANY_URI_TYPE, 0, 1)
VINTREL_QNAME_FUNCTION(FunctionNamespaceURIForPrefix, u"namespace-uri-for-prefix", 2, 2, "string?, element()",
                       StaticType::ANY_URI_TYPE, 0, 1)
VINTREL_QNAME_FUNCTION(FunctionInScopePrefixes, u"in-scope-prefixes", 1, 1, "element()", StaticType::STRING_TYPE, 0,
                       StaticType::UNLIMITED)

namespace {

// Tests the XML 1.0 form: an NCName, or two joined by one colon. "a:b" and "b" pass, "a:b:c" and
// ":b" do not.
bool isQName(const XMLCh *s)
{
  return xercesc::XMLChar1_0::isValidQName(s, xercesc::XMLString::stringLen(s));
}

// The QName of argument 1 of a from-QName function; null when empty.
const ATQNameOrDerived *qnameArg(const XQFunction *func, DynamicContext *context, Item::Ptr &holder)
{
  // The caller's holder owns the item, so the raw pointer returned is good only while that holder
  // lives.
  holder = FunctionSupport::firstItem(func, 1, context);
  return static_cast<const ATQNameOrDerived *>(holder.get());
}

// Makes an xs:NCName, which is derived from xs:string and so fits the string type declared for the
// functions that use it.
Sequence ncName(const XMLCh *value, DynamicContext *context)
{
  return Sequence(context->getItemFactory()->createStringOrDerived(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                                                   xercesc::SchemaSymbols::fgDT_NCNAME, value,
                                                                   context),
                  context->getMemoryManager());
}

// The namespace nodes of `element` in order; `visit` answers whether to stop.
template <class F>
void eachNamespace(const Node::Ptr &element, DynamicContext *context, const LocationInfo *location, F visit)
{
  Result nodes = element->dmNamespaceNodes(context, location);
  for(Item::Ptr item = nodes->next(context); item.notNull(); item = nodes->next(context)) {
    const Node *ns = static_cast<const Node *>(item.get());
    RefCountPointer<const ATQNameOrDerived> qname = ns->dmNodeName(context);
    // A namespace node without a name stands for the default namespace and is passed as a null
    // prefix. The name belongs to the local qname, so a visitor must not keep the pointer after it
    // returns.
    if(visit(qname.isNull() ? static_cast<const XMLCh *>(0) : qname->getName(), ns)) return;
  }
}

}

Sequence FunctionQName::createSequence(DynamicContext *context, int) const
{
  // Both sequences are kept in locals because the string pointers taken from their items are used
  // to the end of the method.
  Sequence uriArg = getParamNumber(1, context)->toSequence(context);
  Sequence nameArg = getParamNumber(2, context)->toSequence(context);
  const XMLCh *uri = uriArg.isEmpty() ? 0 : uriArg.first()->asString(context);
  const XMLCh *lexical = nameArg.first()->asString(context);
  if(!isQName(lexical)) VINTREL_RAISE(QNameInvalidName, this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(lexical, mm);
  if(prefix == 0) prefix = u"";
  // "p:x" with an empty or missing URI is an error, while "x" without one is a name in no
  // namespace.
  if(*prefix != 0 && (uri == 0 || *uri == 0)) VINTREL_RAISE(QNamePrefixWithoutURI, this);
  // The item factory refuses a URI outside the xs:anyURI lexical space with
  // the validator's bare message: report it as the invalid value it is. The
  // URI must also make an xs:anyURI once its whitespace is collapsed, for
  // namespace-uri-from-QName to give it back.
  try {
    // The item made here is dropped; the call serves only to have the URI checked, and an absent
    // or empty URI needs no check.
    if(uri != 0 && *uri != 0) context->getItemFactory()->createAnyURI(uri, context);
    return Sequence(
      context->getItemFactory()->createQName(uri, prefix, XPath2NSUtils::getLocalName(lexical), context), mm);
  }
  catch(const InvalidLexicalSpaceException &) {
    VINTREL_RAISE(QNameInvalidURI, this);
  }
}

Sequence FunctionResolveQName::createSequence(DynamicContext *context, int) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  Item::Ptr first = FunctionSupport::firstItem(this, 1, context);
  // An empty name gives an empty result before the element is looked at.
  if(first.isNull()) return Sequence(mm);
  const XMLCh *lexical = first->asString(context);
  if(!isQName(lexical)) VINTREL_RAISE(ResolveQNameInvalidName, this);
  const XMLCh *prefix = XPath2NSUtils::getPrefix(lexical, mm);
  if(prefix == 0) prefix = u"";
  const bool noPrefix = *prefix == 0;

  Node::Ptr element = static_cast<const Node *>(FunctionSupport::firstItem(this, 2, context).get());
  const XMLCh *uri = 0;
  bool found = false;
  eachNamespace(element, context, this, [&](const XMLCh *nsPrefix, const Node *ns) {
    // Returning false moves on to the next node. A default namespace node matches only a name
    // without prefix: for "p:x" it is passed over, and the search goes on until a node named "p"
    // is found.
    if(nsPrefix == 0 ? !noPrefix : !XPath2Utils::equals(nsPrefix, prefix)) return false;
    uri = ns->dmStringValue(context);
    found = true;
    return true;
  });
  // A prefix must be bound, but a plain name need not be: without a default namespace uri stays
  // null and the result is in no namespace.
  if(!found && !noPrefix) VINTREL_RAISE(ResolveQNameUnboundPrefix, this);
  return Sequence(context->getItemFactory()->createQName(uri, prefix, XPath2NSUtils::getLocalName(lexical), context),
                  mm);
}

Sequence FunctionPrefixFromQName::createSequence(DynamicContext *context, int) const
{
  Item::Ptr holder;
  const ATQNameOrDerived *qname = qnameArg(this, context, holder);
  // No QName, a null prefix and an empty prefix all give the empty sequence, not an empty string.
  if(qname == 0 || qname->getPrefix() == 0 || *qname->getPrefix() == 0) return Sequence(context->getMemoryManager());
  return ncName(qname->getPrefix(), context);
}

Sequence FunctionLocalNameFromQName::createSequence(DynamicContext *context, int) const
{
  Item::Ptr holder;
  const ATQNameOrDerived *qname = qnameArg(this, context, holder);
  if(qname == 0) return Sequence(context->getMemoryManager());
  return ncName(qname->getName(), context);
}

Sequence FunctionNamespaceURIFromQName::createSequence(DynamicContext *context, int) const
{
  Item::Ptr holder;
  const ATQNameOrDerived *qname = qnameArg(this, context, holder);
  if(qname == 0) return Sequence(context->getMemoryManager());
  // A QName in no namespace gives a zero-length xs:anyURI; the empty sequence is kept for a
  // missing QName.
  const XMLCh *uri = qname->getURI() == 0 ? u"" : qname->getURI();
  return Sequence(context->getItemFactory()->createAnyURI(uri, context), context->getMemoryManager());
}

// A null prefix asks for the default namespace, and an empty string is not treated as the same, so
// callers convert it first. The result is null when no namespace node matches.
RefCountPointer<const AnyAtomicType> FunctionNamespaceURIForPrefix::uriForPrefix(const XMLCh *prefix,
                                                                                 const Node::Ptr &element,
                                                                                 DynamicContext *context,
                                                                                 const LocationInfo *location)
{
  AnyAtomicType::Ptr result;
  eachNamespace(element, context, location, [&](const XMLCh *nsPrefix, const Node *ns) {
    // Matches when both prefixes are null or when both are present and equal. With "p" asked for,
    // the default node and a node named "q" are passed over.
    if(nsPrefix == 0 ? prefix != 0 : (prefix == 0 || !XPath2Utils::equals(nsPrefix, prefix))) return false;
    result = context->getItemFactory()->createAnyURI(ns->dmStringValue(context), context);
    return true;
  });
  return result;
}

Sequence FunctionNamespaceURIForPrefix::createSequence(DynamicContext *context, int) const
{
  Item::Ptr first = FunctionSupport::firstItem(this, 1, context);
  const XMLCh *prefix = first.isNull() ? 0 : first->asString(context);
  // An empty string and an empty sequence both mean the default namespace, which uriForPrefix
  // expects as null.
  if(prefix != 0 && *prefix == 0) prefix = 0;
  Node::Ptr element = static_cast<const Node *>(FunctionSupport::firstItem(this, 2, context).get());
  AnyAtomicType::Ptr uri = uriForPrefix(prefix, element, context, this);
  if(uri.isNull()) return Sequence(context->getMemoryManager());
  return Sequence(uri, context->getMemoryManager());
}

Sequence FunctionInScopePrefixes::createSequence(DynamicContext *context, int) const
{
  Sequence result(context->getMemoryManager());
  // Held in a smart pointer so that the element outlives the temporary item it was taken from.
  Node::Ptr element = static_cast<const Node *>(FunctionSupport::firstItem(this, 1, context).get());
  eachNamespace(element, context, this, [&](const XMLCh *nsPrefix, const Node *) {
    // The default namespace is listed as a zero-length string. Returning false every time makes
    // the walk cover all the nodes, in their order.
    result.addItem(context->getItemFactory()->createString(nsPrefix == 0 ? u"" : nsPrefix, context));
    return false;
  });
  return result;
}
