// XQAttributeConstructor: name and value resolution, typing and one
// attribute event.
#include "ast/XQAttributeConstructor.hpp"
#include "ast/ExpressionDepth.hpp"

#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQNameExpression.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "items/Node.hpp"
#include "memory/XPath2Utils.hpp"

// Builds one attribute event from a name operand and a list of value operands. Static resolution
// wraps the name in an XQNameExpression and atomizes each value part, and static typing then
// collects the analyses of these operands. At run time generateEvents evaluates the name, rejects
// reserved names, joins the value parts and sends a single attributeEvent to the handler.
// Resolution has to come first, because evaluation relies on the wrapped name and the atomized
// parts.
XQAttributeConstructor::XQAttributeConstructor(ASTNode *name, VectorOfASTNode *children, XPath2MemoryManager *memMgr)
  : XQDOMConstructor(memMgr), namespaceExpr(0), name_(name), children_(children)
{
}

const XMLCh *XQAttributeConstructor::getNodeType() const
{
  return Node::attribute_string;
}

ASTNode *XQAttributeConstructor::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNodeImpl *name = new(mm) XQNameExpression(name_, mm);
  name->setLocationInfo(this);
  name_ = name->staticResolution(context);
  for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i)
    *i = resolveAtomized(*i, context);
  return this;
}

ASTNode *XQAttributeConstructor::staticTypingImpl(StaticContext *)
{
  src_.clear();
  addOperand(name_, VINTREL_SITE, VintrelError::UpdatingAttributeName);
  for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i)
    addOperand(*i, VINTREL_SITE, VintrelError::UpdatingAttributeValue);
  setConstructedType(StaticType(StaticType::ATTRIBUTE_TYPE, 1, 1));
  return this;
}

RefCountPointer<EventGenerator> XQAttributeConstructor::generateEvents(EventHandler *events, DynamicContext *context,
                                                                       bool, bool) const
{
  // Stays in scope until the event is sent, so strings in `name` that belong to the item remain
  // valid.
  Item::Ptr nameItem;
  const ConstructedName name = evaluateName(name_, nameItem, context);
  const XMLCh *uri = name.uri;
  const XMLCh *localName = name.localName;
  // Declarations are caught first and get their own error. In the test after it, prefix xml with
  // another URI gives true != false and raises, and so does another prefix bound to the XML
  // namespace; xml with its own URI passes.
  if((uri == 0 && XPath2Utils::equals(localName, xercesc::XMLUni::fgXMLNSString)) ||
     XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLNSURIName))
    VINTREL_RAISE(AttributeConstructorNamespaceDeclaration, this);
  // The xmlns prefix is kept for declarations, and the xml prefix and the
  // XML namespace belong to each other.
  if(XPath2Utils::equals(name.prefix, xercesc::XMLUni::fgXMLNSString) ||
     XPath2Utils::equals(name.prefix, xercesc::XMLUni::fgXMLString) !=
       XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLURIName))
    VINTREL_RAISE(ReservedAttributeName, this);

  // A value of one item is read where it is, without a copy.
  Item::Ptr valueItem;
  std::optional<xercesc::XMLBuffer> joined;
  const XMLCh *value = stringValue(children_, joined, valueItem, context);
  const XMLCh *typeName = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
  if(XPath2Utils::equals(localName, u"id") && XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLURIName)) {
    // Collapsing writes in place, so a value still read from its item is first copied into a
    // buffer this method owns.
    if(!joined) {
      joined.emplace(63);
      joined->append(value);
    }
    xercesc::XMLString::collapseWS(joined->getRawBuffer());
    value = joined->getRawBuffer();
    typeName = xercesc::XMLUni::fgIDString;
  }
  events->attributeEvent(name.prefix, uri, localName, value, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, typeName);
  // The whole attribute has already been sent, so there is no generator to continue with.
  return RefCountPointer<EventGenerator>();
}
