// XQContextImpl: the evaluation state of the full context and the contexts
// it derives (module, dynamic, module dynamic and debug query contexts).
#include "context/impl/XQContextImpl.hpp"

#include <new>

#include "items/StaticAnalysis.hpp"
#include "items/Collation.hpp"
#include "context/ContextFunctions.hpp"
#include "context/VariableTypeStore.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/XQDynamicContextImpl.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "exceptions/XQException.hpp"
#include "items/ATDurationOrDerived.hpp"

// Derives new contexts from a full query context and resets its evaluation state. Each derivation
// constructs a context and then copies or lends it settings from this one; except for debug
// queries, the configuration populates the result last, so its choices win. Lent objects stay with
// their owner, which must outlive the derived context. Clearing restores the context's own
// namespace resolver and, in a debug context, the frame's focus and variables.
XERCES_CPP_NAMESPACE_USE

DynamicContext *XQContextImpl::createModuleContext(MemoryManager *memMgr) const
{
  XQContextImpl *result = new(memMgr) XQContextImpl(conf_, language_, memMgr);
  result->setMemoryManager(getMemoryManager());
  result->setModuleResolver(moduleResolver_);
  result->setExternalFunctionResolver(exFuncResolver_);
  result->setMessageListener(messageListener_);
  result->setDebugListener(debugListener_);
  // The constructor has already registered the codepoint collation, so the copy from here is a
  // second entry. getCollation stops at the first, the module's own.
  for(Collation *c : collations_) result->addCollation(c);
  if(functionTable_ != 0) ContextFunctions::installed()->copyExternalFunctionsTo(functionTable_, result);
  conf_->populateStaticContext(result);
  return result;
}

DynamicContext *XQContextImpl::createDynamicContext(MemoryManager *memMgr) const
{
  DynamicContext *result = new(memMgr) XQDynamicContextImpl(conf_, this, memMgr);
  result->setCallDepthLimit(callDepthLimit_);
  result->setRegexStepLimit(regexStepLimit_);
  conf_->populateDynamicContext(result);
  return result;
}

DynamicContext *XQContextImpl::createModuleDynamicContext(const DynamicContext *moduleCtx,
                                                          MemoryManager *memMgr) const
{
  // The module's context serves as the static context of the result, while resolvers, listeners,
  // limits and stack frame come from this one.
  XQDynamicContextImpl *result = new(memMgr) XQDynamicContextImpl(conf_, moduleCtx, memMgr);
  result->setMemoryManager(getMemoryManager());
  // Passing false leaves the resolvers for this context to delete.
  result->setDefaultURIResolver(state_.resolvers.getDefault(), false);
  for(const URIResolverEntry &e : state_.resolvers.getRegistered())
    result->registerURIResolver(e.resolver, false);
  result->setXMLEntityResolver(docCache_->getXMLEntityResolver());
  result->setMessageListener(messageListener_);
  result->setDebugListener(debugListener_);
  result->setStackFrame(stackFrame_);
  result->setCallDepthLimit(callDepthLimit_);
  result->setRegexStepLimit(regexStepLimit_);
  conf_->populateDynamicContext(result);
  return result;
}

DynamicContext *XQContextImpl::createDebugQueryContext(const Item::Ptr &contextItem, size_t contextPosition,
                                                       size_t contextSize, const VariableStore *variables,
                                                       const DOMXPathNSResolver *nsResolver,
                                                       const XMLCh *defaultElementNS, MemoryManager *memMgr) const
{
  XQContextImpl *result = new(memMgr) XQContextImpl(conf_, Vintrel::EXTENSIONS, memMgr);
  XPath2MemoryManager *mm = result->getMemoryManager();

  // Every variable visible at the frame may be named by the query text.
  if(variables != 0) {
    // Each is typed item()*: the text may use it as any value.
    StaticAnalysis *sa = new(mm->allocate(sizeof(StaticAnalysis))) StaticAnalysis(mm);
    sa->getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
    VariableStore::VarNames names;
    variables->getInScopeVariables(names);
    for(const auto &n : names) result->varTypeStore_->declareGlobalVar(n.first, n.second, *sa);
  }

  // Prefixes resolve through the frame's resolver only.
  result->globalNSResolver_ = new(mm->allocate(sizeof(VintrelNSResolverImpl)))
    VintrelNSResolverImpl(mm, 0, nsResolver);
  // Both pointers have to change: clearDynamicContext copies globalNSResolver_ into nsResolver_
  // and would otherwise bring back the constructor's resolver.
  result->nsResolver_ = result->globalNSResolver_;

  result->setDefaultElementAndTypeNS(defaultElementNS);
  result->setDefaultFuncNS(functionNS_);
  // Shared, not copied, so the table must outlive the debug context.
  result->functionTable_ = functionTable_;

  result->borrowFactories(docCache_, itemFactory_);

  result->frameItem_ = contextItem;
  result->framePosition_ = contextPosition;
  result->frameSize_ = contextSize;
  result->frameVariables_ = variables;
  // This has to follow the frame fields, since it is this call that copies them into the
  // evaluation state.
  result->clearDynamicContext();
  return result;
}

void XQContextImpl::clearDynamicContext()
{
  nsResolver_ = globalNSResolver_;
  state_.clear();
  // The variables pointer alone marks a debug frame, so when it is null the item, position and
  // size are not restored either. With a frame at position 3 of 10, each clear puts 3 and 10 back.
  if(frameVariables_ == 0) return;
  setContextItem(frameItem_);
  setContextPosition(framePosition_);
  setContextSize(frameSize_);
  setVariableStore(frameVariables_);
}
