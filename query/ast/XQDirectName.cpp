// XQDirectName: resolution into a QName literal; the structural passes of
// the kind at the end.
#include "ast/XQDirectName.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "memory/XPath2NSUtils.hpp"

// Keeps a lexical QName only until static resolution, which splits it, finds its namespace and
// returns a resolved literal in its place. The caller must therefore go on with the returned
// pointer; typing and evaluation here do no work, giving the node itself and a null result.
XQDirectName::XQDirectName(const XMLCh *qname, bool isAttr, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(DIRECT_NAME, memMgr), qname_(qname), isAttr_(isAttr)
{
}

ASTNode *XQDirectName::staticResolution(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qname_, mm);
  const XMLCh *localName = XPath2NSUtils::getLocalName(qname_);
  const XMLCh *uri = 0;
  // A null and an empty prefix both count as none. With `p:a` the binding of p is looked up for
  // elements and attributes alike; an attribute `a` takes neither branch, so its uri stays null.
  if(prefix != 0 && *prefix != 0)
    uri = context->getUriBoundToPrefix(prefix, this);
  else if(!isAttr_)
    uri = context->getDefaultElementAndTypeNS();

  ASTNodeImpl *literal = new(mm) XQQNameLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                                xercesc::SchemaSymbols::fgDT_QNAME, uri, prefix, localName, mm);
  // Set before the literal resolves, so that it already carries this name's location.
  literal->setLocationInfo(this);
  return literal->staticResolution(context);
}

ASTNode *XQDirectName::staticTypingImpl(StaticContext *)
{
  return this;
}

Result XQDirectName::createResult(DynamicContext *, int) const
{
  return Result(0);
}

// ------------------------------------------------------- structural passes

void XQDirectName::walkChildren(ASTWalker &walker)
{
}

ASTNode *XQDirectName::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  return finishCopy(new(mm) XQDirectName(getQName(), getIsAttr(), mm), context);
}
