// XQNamespaceConstructor: the prefix and URI checks and one namespace
// event.
#include "ast/XQNamespaceConstructor.hpp"
#include "ast/ExpressionDepth.hpp"

#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/Node.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// Sends one namespace event after checking a prefix and a URI that are known only at run time.
// Resolution atomizes the name and each value part, and typing merges their analyses into one.
// Both operands must be set before resolution, which uses them without a null test. Generation
// checks the prefix first, then the value, then whether the two may go together, and nothing is
// sent unless all of that passes.
XQNamespaceConstructor::XQNamespaceConstructor(ASTNode *name, VectorOfASTNode *children, XPath2MemoryManager *memMgr)
  : XQDOMConstructor(memMgr), name_(name), children_(children)
{
}

const XMLCh *XQNamespaceConstructor::getNodeType() const
{
  return Node::namespace_string;
}

ASTNode *XQNamespaceConstructor::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  name_ = resolveAtomized(name_, context);
  for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i)
    *i = resolveAtomized(*i, context);
  return this;
}

ASTNode *XQNamespaceConstructor::staticTypingImpl(StaticContext *)
{
  src_.clear();
  addOperand(name_, VINTREL_SITE, VintrelError::UpdatingNamespaceName);
  for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i)
    addOperand(*i, VINTREL_SITE, VintrelError::UpdatingNamespaceValue);
  // The type is exactly one namespace node, whatever the operands yield.
  setConstructedType(StaticType(StaticType::NAMESPACE_TYPE, 1, 1));
  return this;
}

RefCountPointer<EventGenerator> XQNamespaceConstructor::generateEvents(EventHandler *events, DynamicContext *context,
                                                                       bool, bool) const
{
  // Held as a string object so that the comparison below is by content, not by address, and the
  // error texts can be joined to it.
  const std::u16string xmlURI = xercesc::XMLUni::fgXMLURIName;

  // An empty name sequence gives the zero-length prefix, which stands for the default namespace.
  Item::Ptr item = name_->createResult(context, 0)->next(context);
  const XMLCh *prefix = item.isNull() ? xercesc::XMLUni::fgZeroLenString : item->asString(context);
  const XMLSize_t prefixLength = xercesc::XMLString::stringLen(prefix);
  // The zero-length prefix is let through although it is no NCName. "p" passes, while "p:q" fails
  // on its colon.
  if(prefixLength != 0 && !xercesc::XMLChar1_0::isValidNCName(prefix, prefixLength))
    VINTREL_RAISE(NamespaceNodeNameInvalid, this);
  // Needs its own test because "xmlns" is a well-formed NCName and passes the one above.
  if(XPath2Utils::equals(prefix, xercesc::XMLUni::fgXMLNSString))
    VINTREL_RAISE(NamespaceNodeNameXmlns, this);

  xercesc::XMLBuffer value(1023);
  getStringValue(children_, value, context);
  // Points into the buffer, so it is valid only while `value` exists and is not appended to.
  const XMLCh *uri = value.getRawBuffer();
  if(*uri == 0) VINTREL_RAISE(NamespaceNodeValueEmpty, this);
  const bool isXMLPrefix = XPath2Utils::equals(prefix, xercesc::XMLUni::fgXMLString);
  const bool isXMLURI = xmlURI == uri;
  // The prefix "xml" and the XML namespace are allowed only together: "xml" with another URI fails
  // here, another prefix with the XML URI fails in the next test.
  if(isXMLPrefix && !isXMLURI)
    VINTREL_RAISE_TEXT(XmlPrefixWithOtherURI,
                       (u"The name for the namespace node must not be \"xml\"  when the value is not \"" + xmlURI)
                         .c_str(),
                       this);
  if(isXMLURI && !isXMLPrefix)
    VINTREL_RAISE_TEXT(XmlURIWithOtherPrefix, (u"The value for the namespace node must not be \"" + xmlURI).c_str(),
                       this);

  events->namespaceEvent(prefix, uri);
  return RefCountPointer<EventGenerator>();
}
