// XQVariable: prefix resolution, typing from the binding's record, and the
// run-time lookup.
#include "ast/XQVariable.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableStore.hpp"
#include "context/VariableTypeStore.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "parser/QualifiedName.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
#include "memory/XPath2MemoryManager.hpp"

XERCES_CPP_NAMESPACE_USE

XQVariable::XQVariable(const XMLCh *qualifiedName, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(VARIABLE, memMgr), _prefix(0), _uri(0), _name(0)
{
  QualifiedName qname(qualifiedName, memMgr);
  _prefix = qname.getPrefix();
  _name = qname.getName();
}

XQVariable::XQVariable(const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(VARIABLE, memMgr), _prefix(0), _uri(uri), _name(name)
{
}

ASTNode *XQVariable::staticResolution(StaticContext *context)
{
  if(_prefix != 0 && *_prefix != 0) _uri = context->getUriBoundToPrefix(_prefix, this);
  return this;
}

// "{uri}name", with nothing between the braces for no namespace.
static void variableError(const XMLCh *before, const XMLCh *uri, const XMLCh *name, const XMLCh *after,
                          const LocationInfo *location)
{
  XMLBuffer buf(1023);
  buf.append(before);
  buf.append(u'{');
  if(uri != 0) buf.append(uri);
  buf.append(u'}');
  if(name != 0) buf.append(name);
  buf.append(after);
  throw StaticErrorException(u"XQVariable::staticResolution", buf.getRawBuffer(), location, __FILE__, __LINE__);
}

ASTNode *XQVariable::staticTypingImpl(StaticContext *context)
{
  if(context == 0) return this;

  _src.clear();
  const StaticAnalysis *var = context->getVariableTypeStore()->getVar(_uri, _name);
  if(var == 0 || (var->getProperties() & StaticAnalysis::UNDECLARED_VAR) != 0)
    variableError(u"A variable called ", _uri, _name, u" does not exist [err:XPST0008]", this);
  if((var->getProperties() & StaticAnalysis::DECLARED_LATER) != 0)
    variableError(u"Cannot refer to global variable with name ", _uri, _name,
                  u" because it is declared later [err:XQST0054]", this);

  // What held of the nodes where the variable was bound need not hold
  // where it is read.
  _src.setProperties(var->getProperties() & ~(StaticAnalysis::IN_SUBTREE | StaticAnalysis::SAME_DOCUMENT));
  _src.getStaticType() = var->getStaticType();
  _src.variableUsed(_uri, _name);
  return this;
}

Result XQVariable::createResult(DynamicContext *context, int) const
{
  return context->getVariableStore()->getVar(_uri, _name);
}

// ------------------------------------------------------------ passes
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

ASTNode *ASTVisitor::optimizeVariable(XQVariable *item)
{
  return item;
}

ASTNode *ASTCopier::optimizeVariable(XQVariable *item)
{
  XQVariable *result = new(mm_) XQVariable(item->getURI(), item->getName(), mm_);
  ASTVisitor::optimizeVariable(result);
  return finish(result, item);
}

VINTREL_RELEASE_PLAIN(Variable, XQVariable)
