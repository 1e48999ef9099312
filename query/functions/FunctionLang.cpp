// FunctionLang: fn:lang.
#include "functions/FunctionLang.hpp"

#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"
#include "memory/XPath2Utils.hpp"

// Climbs from the starting node through its ancestors until an xml:lang attribute is found, and
// compares its value with the test language, both in lower case. The starting node is the second
// argument or, without one, the context item. If no node on the way has the attribute, the answer
// is false.
const XMLCh FunctionLang::name[] = u"lang";
const unsigned int FunctionLang::minArgs = 1;
const unsigned int FunctionLang::maxArgs = 2;

namespace {

bool hasHyphen(const XMLCh *s)
{
  // indexOf gives -1 when there is no hyphen. A hyphen at position 0 does not count either, so
  // cutting a value at its hyphen never leaves an empty string.
  return xercesc::XMLString::indexOf(s, u'-') > 0;
}

}

FunctionLang::FunctionLang(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?,node()", args, memMgr)
{
}

ASTNode *FunctionLang::staticResolution(StaticContext *context)
{
  // fn:lang($t, .) is fn:lang($t).
  if(args_.size() == 2 && args_[1]->getType() == ASTNode::CONTEXT_ITEM) args_.pop_back();
  return resolveArguments(context);
}

ASTNode *FunctionLang::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  // Also covers a call whose second argument was the context item, since staticResolution has
  // removed it by now.
  if(args_.size() == 1) src_.contextItemUsed(true);
  return calculateSRCForArguments(context);
}

Sequence FunctionLang::createSequence(DynamicContext *context, int) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *test = XPath2Utils::toLower(FunctionSupport::stringArg(this, 1, context), mm);
  const bool testHasHyphen = hasHyphen(test);

  Item::Ptr start;
  if(args_.size() == 2) {
    start = FunctionSupport::firstItem(this, 2, context);
  }
  else {
    start = context->getContextItem();
    if(start.isNull()) VINTREL_RAISE(LangUndefinedContextItem, this);
    if(!start->isNode()) VINTREL_RAISE(ContextItemNotNode, this);
  }

  for(Node::Ptr node = static_cast<const Node *>(start.get()); node.notNull(); node = node->dmParent(context)) {
    Result attrs = node->dmAttributes(context, this);
    for(Item::Ptr item = attrs->next(context); item.notNull(); item = attrs->next(context)) {
      const Node *attr = static_cast<const Node *>(item.get());
      RefCountPointer<const ATQNameOrDerived> qname = attr->dmNodeName(context);
      // Both parts of the name must match, so a plain lang attribute in no namespace is passed
      // over.
      if(!XPath2Utils::equals(qname->getName(), u"lang") ||
         !XPath2Utils::equals(qname->getURI(), xercesc::XMLUni::fgXMLURIName))
        continue;
      const XMLCh *value = XPath2Utils::toLower(attr->dmStringValue(context), mm);
      // With the test "en", a value of "en-US" has become "en-us" and is cut to "en", which
      // matches. A value of "fr-CA" is cut to "fr" and does not.
      if(hasHyphen(value) && !testHasHyphen)
        value = XPath2Utils::subString(value, 0, xercesc::XMLString::indexOf(value, u'-'), mm);
      // The nearest xml:lang decides, whether it matches or not; those further out are not
      // consulted.
      return FunctionSupport::booleanResult(XPath2Utils::equals(value, test), context);
    }
  }
  return FunctionSupport::booleanResult(false, context);
}
