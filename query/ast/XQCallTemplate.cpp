// XQCallTemplate: resolution of a written call into a direct template call,
// and the run-time lookup of a computed name.
#include "ast/XQCallTemplate.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQNameExpression.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

// Turns a call of a named template either into a direct call at static resolution or into a lookup
// at evaluation. For a written name, staticResolution goes on to resolveWrittenCall, which pairs
// arguments with parameters and returns another node in place of this one. A computed name keeps
// this node in the tree, so staticTypingImpl and createResult use nameExpr_ without a null test
// and serve that form only.
XQCallTemplate::XQCallTemplate(const XMLCh *qname, TemplateArguments *args, XPath2MemoryManager *memMgr)
  : XQCallTemplate(qname, 0, 0, 0, args, UserFunctions(VintrelAllocator<XQUserFunction *>(memMgr)), memMgr)
{
}

XQCallTemplate::XQCallTemplate(ASTNode *nameExpr, TemplateArguments *args, XPath2MemoryManager *memMgr)
  : XQCallTemplate(0, 0, 0, nameExpr, args, UserFunctions(VintrelAllocator<XQUserFunction *>(memMgr)), memMgr)
{
}

// The other two constructors delegate here. The list is copied with an allocator of `memMgr`, so
// it shares no storage with the caller's.
XQCallTemplate::XQCallTemplate(const XMLCh *qname, const XMLCh *uri, const XMLCh *name, ASTNode *nameExpr,
                               TemplateArguments *args, const UserFunctions &templates, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(CALL_TEMPLATE, memMgr), qname_(qname), uri_(uri), name_(name), nameExpr_(nameExpr), args_(args),
    templates_(templates.begin(), templates.end(), VintrelAllocator<XQUserFunction *>(memMgr))
{
}

ASTNode *XQCallTemplate::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  if(nameExpr_ != 0) {
    XQNameExpression *named = new(mm) XQNameExpression(nameExpr_, mm);
    named->setLocationInfo(this);
    nameExpr_ = named->staticResolution(context);
  }
  else if(name_ == 0) {
    // Reached only while name_ is null, so a name that is already split is not split again.
    // Without a prefix the default function namespace applies.
    const XMLCh *prefix = XPath2NSUtils::getPrefix(qname_, mm);
    uri_ = (prefix == 0 || *prefix == 0) ? context->getDefaultFuncNS() : context->getUriBoundToPrefix(prefix, this);
    name_ = XPath2NSUtils::getLocalName(qname_);
  }
  // Must precede resolveWrittenCall, which compares arguments with parameters by URI and local
  // name.
  XQApplyTemplates::resolveArgumentNames(args_, context, this, nameExpr_ != 0);
  if(nameExpr_ != 0) return this;
  return resolveWrittenCall(context);
}

ASTNode *XQCallTemplate::resolveWrittenCall(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XQUserFunction *func = context->lookUpNamedTemplate(uri_, name_);
  if(func == 0) raiseTemplateNotDefined(uri_, name_, this, mm, VINTREL_SITE);

  const size_t numArgs = args_ == 0 ? 0 : args_->size();
  // Marks the arguments claimed by a parameter; those still false after the loop have no parameter
  // and are reported.
  std::vector<bool> used(numArgs, false);
  VectorOfASTNode values = VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
  const XQUserFunction::ArgumentSpecs *specs = func->getArgumentSpecs();
  if(specs != 0)
    for(const XQUserFunction::ArgumentSpec *spec : *specs) {
      // Values are collected in parameter order, not in written order: for parameters a, b and
      // arguments b=2, a=1 the vector becomes 1, 2.
      size_t i = 0;
      while(i < numArgs && !(XPath2Utils::equals((*args_)[i]->name, spec->getName()) &&
                             XPath2Utils::equals((*args_)[i]->uri, spec->getURI())))
        ++i;
      if(i == numArgs) raiseParameterMissing(spec, this, mm, VINTREL_SITE);
      used[i] = true;
      values.push_back((*args_)[i]->value);
    }
  for(size_t i = 0; i < numArgs; ++i)
    if(!used[i]) {
      const XQTemplateArgument *arg = (*args_)[i];
      VINTREL_RAISE_TEXT(TemplateParameterUnknown,
                         XPath2Utils::concatStrings(u"The template does not have a parameter named ",
                                                    XQUserFunction::expandedName(arg->uri, arg->name, mm), mm),
                         arg);
    }

  // The new call stands in for this node, so it takes over the location and is resolved before it
  // is returned.
  ASTNode *call = func->createInstance(values, mm);
  call->setLocationInfo(this);
  return call->staticResolution(context);
}

ASTNode *XQCallTemplate::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // With a null context the list from an earlier typing, or from the constructor, is kept. The
  // filter below admits named templates only, since a rule without a name cannot be the target of
  // this call.
  if(context != 0) templates_.assign(context->getTemplateRules().begin(), context->getTemplateRules().end());
  XQApplyTemplates::typeCandidates(src_, templates_, [](const XQUserFunction *func) { return func->getName() != 0; });
  XQApplyTemplates::addArgumentAnalyses(src_, args_);
  src_.add(nameExpr_->getStaticAnalysis());
  return this;
}

Result XQCallTemplate::createResult(DynamicContext *context, int) const
{
  // The cast relies on the XQNameExpression put around the operand at resolution. `item` must
  // outlive the uses of `uri` and `name`, which are read from it.
  Item::Ptr item = nameExpr_->createResult(context)->next(context);
  const ATQNameOrDerived *qname = static_cast<const ATQNameOrDerived *>(item.get());
  const XMLCh *uri = qname->getURI();
  const XMLCh *name = qname->getName();
  const XQUserFunction *func = context->lookUpNamedTemplate(uri, name);
  if(func == 0) raiseTemplateNotDefined(uri, name, this, context->getMemoryManager(), VINTREL_SITE);
  return XQApplyTemplates::executeTemplate(func, args_, 0, context, this);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQCallTemplate::walkChildren(ASTWalker &walker)
{
  // The walker may answer a different node, so its result is stored back. The name is null for a
  // written call.
  if(getASTName() != 0) setASTName(walker.walk(getASTName()));
  if(getArguments() != 0)
    for(XQTemplateArgument *arg : *getArguments()) arg->value = walker.walk(arg->value);
}

ASTNode *XQCallTemplate::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The argument list gets its own copy because walkChildren writes new values into the argument
  // objects.
  XQCallTemplate *result =
    new(mm) XQCallTemplate(getQName(), getURI(), getName(), getASTName(),
                            copyTemplateArguments(getArguments(), mm), getTemplates(), mm);
  return finishCopy(result, context);
}

void XQCallTemplate::release()
{
  // The operands are reached through the argument list, so they go before it. releaseNode comes
  // last because the steps above still read members.
  releaseOperands();
  releaseTemplateArguments(getArguments(), getMemoryManager());
  releaseTemplateVector(getTemplates());
  releaseNode();
}
