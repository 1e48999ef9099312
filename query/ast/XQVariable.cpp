// XQVariable: prefix resolution, typing from the binding's record, and the
// run-time lookup.
#include "ast/XQVariable.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/ASTWalker.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableStore.hpp"
#include "context/VariableTypeStore.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/QualifiedName.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

XERCES_CPP_NAMESPACE_USE

XQVariable::XQVariable(const XMLCh *qualifiedName, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(VARIABLE, memMgr), prefix_(0), uri_(0), name_(0)
{
  QualifiedName qname(qualifiedName, memMgr);
  prefix_ = qname.getPrefix();
  name_ = qname.getName();
}

XQVariable::XQVariable(const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(VARIABLE, memMgr), prefix_(0), uri_(uri), name_(name)
{
}

ASTNode *XQVariable::staticResolution(StaticContext *context)
{
  if(prefix_ != 0 && *prefix_ != 0) uri_ = context->getUriBoundToPrefix(prefix_, this);
  return this;
}

// "{uri}name", with nothing between the braces for no namespace.
// The message ends with the row's text; the error is raised at `site`.
[[noreturn]] static void variableError(VintrelError error, const XMLCh *before, const XMLCh *uri, const XMLCh *name,
                                       const ErrorSite &site, const LocationInfo *location)
{
  XMLBuffer buf(1023);
  buf.append(before);
  buf.append(u'{');
  if(uri != 0) buf.append(uri);
  buf.append(u'}');
  if(name != 0) buf.append(name);
  raiseError(error, buf.getRawBuffer(), site, location);
}

ASTNode *XQVariable::staticTypingImpl(StaticContext *context)
{
  if(context == 0) return this;

  src_.clear();
  const StaticAnalysis *var = context->getVariableTypeStore()->getVar(uri_, name_);
  if(var == 0 || (var->getProperties() & StaticAnalysis::UNDECLARED_VAR) != 0)
    variableError(VintrelError::VariableNotDeclared, u"A variable called ", uri_, name_, VINTREL_SITE, this);
  if((var->getProperties() & StaticAnalysis::DECLARED_LATER) != 0)
    variableError(VintrelError::VariableDeclaredLater, u"Cannot refer to global variable with name ", uri_, name_,
                  VINTREL_SITE, this);

  // What held of the nodes where the variable was bound need not hold
  // where it is read.
  src_.setProperties(var->getProperties() & ~(StaticAnalysis::IN_SUBTREE | StaticAnalysis::SAME_DOCUMENT));
  src_.getStaticType() = var->getStaticType();
  src_.variableUsed(uri_, name_);
  return this;
}

Result XQVariable::createResult(DynamicContext *context, int) const
{
  return context->getVariableStore()->getVar(uri_, name_);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQVariable::walkChildren(ASTWalker &walker)
{
}

ASTNode *XQVariable::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQVariable *result = new(mm) XQVariable(getURI(), getName(), mm);
  return finishCopy(result, context);
}

