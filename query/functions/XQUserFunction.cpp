// XQUserFunction: the signature and body of a user-defined function, their
// resolution and typing, and its call nodes.
#include "functions/XQUserFunction.hpp"

#include "ast/ASTNode.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/ContextHelpers.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableTypeStore.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/SequenceType.hpp"
#include "utils/XPath2NSUtils.hpp"

void XQUserFunction::staticTypeFunctionCalls(ASTNode *, StaticContext *, StaticTyper *)
{
  // A call types its function's body itself, once (staticTypeBody), in the
  // scope it is typed in; nothing needs typing ahead.
}

XQUserFunction::ArgumentSpec::ArgumentSpec(const XMLCh *qname, SequenceType *type, XPath2MemoryManager *memMgr)
  : qname_(memMgr->getPooledString(qname)), uri_(0), name_(0), type_(type), used_(true), src_(memMgr)
{
}

XQUserFunction::XQUserFunction(const XMLCh *name, ArgumentSpecs *argSpecs, ASTNode *body, SequenceType *returnType,
                               bool, bool, XPath2MemoryManager *memMgr)
  : FuncFactory(0, name, argSpecs == 0 ? 0 : argSpecs->size(), argSpecs == 0 ? 0 : argSpecs->size(), memMgr),
    argSpecs_(argSpecs), body_(body), returnType_(returnType), typed_(false)
{
}

ASTNode *XQUserFunction::createInstance(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) const
{
  return new(memMgr) XQUserFunctionInstance(this, args, memMgr);
}

void XQUserFunction::staticResolutionStage1(StaticContext *context)
{
  if(argSpecs_ != 0) {
    for(ArgumentSpecs::iterator i = argSpecs_->begin(); i != argSpecs_->end(); ++i) {
      ArgumentSpec *spec = *i;
      if(spec->getName() == 0) {
        const XMLCh *prefix = XPath2NSUtils::getPrefix(spec->getQName(), context->getMemoryManager());
        if(prefix != 0 && *prefix != 0) spec->setURI(context->getUriBoundToPrefix(prefix, spec));
        spec->setName(XPath2NSUtils::getLocalName(spec->getQName()));
      }
      if(spec->getType() != 0) spec->getType()->staticResolution(context);
    }
  }
  if(returnType_ != 0) returnType_->staticResolution(context);
}

void XQUserFunction::staticResolutionStage2(StaticContext *context)
{
  if(body_ == 0) return;
  if(returnType_ != 0) {
    XPath2MemoryManager *mm = context->getMemoryManager();
    XQTreatAs *treat = new(mm) XQTreatAs(body_, returnType_, mm);
    treat->setLocationInfo(this);
    body_ = treat;
  }
  body_ = body_->staticResolution(context);
}

void XQUserFunction::staticTypeBody(StaticContext *context)
{
  if(typed_ || body_ == 0) return;
  typed_ = true;
  if(context == 0) {
    body_ = body_->staticTyping(0, 0);
    return;
  }
  AutoVarTypeScope scope(context);
  VariableTypeStore *varStore = scope.store();
  if(argSpecs_ != 0) {
    for(ArgumentSpecs::iterator i = argSpecs_->begin(); i != argSpecs_->end(); ++i) {
      StaticAnalysis &src = (*i)->getStaticAnalysis();
      src.clear();
      if((*i)->getType() != 0) {
        bool isExact = false;
        (*i)->getType()->getStaticType(src.getStaticType(), context, isExact, *i);
      }
      else {
        src.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
      }
      varStore->declareVar((*i)->getURI(), (*i)->getName(), src);
    }
  }
  body_ = body_->staticTyping(context, 0);
}
