// XQGlobalVariable: name resolution, typing and declaration to the static
// scope, and the once-per-run computation or check of the value.
#include "ast/XQGlobalVariable.hpp"

#include "ast/ASTNode.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableStore.hpp"
#include "context/VariableTypeStore.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/XQUserFunction.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

XQGlobalVariable::XQGlobalVariable(const XMLCh *varQName, SequenceType *seq, ASTNode *value, XPath2MemoryManager *mm,
                                   bool isParam)
  : isParam_(isParam), required_(!isParam), xpath1Compat_(false), name_(mm->getPooledString(varQName)), uri_(0),
    localName_(0), seqType_(seq), value_(value), src_(mm), staticTyped_(false)
{
}

const XMLCh *XQGlobalVariable::displayName(XPath2MemoryManager *mm) const
{
  if(name_ != 0) return name_;
  static const XMLCh open[] = u"{";
  static const XMLCh close[] = u"}";
  return XPath2Utils::concatStrings(XPath2Utils::concatStrings(open, uri_, close, mm), localName_, mm);
}

void XQGlobalVariable::staticResolution(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  xpath1Compat_ = context->getXPath1CompatibilityMode();
  if(seqType_ != 0) seqType_->staticResolution(context);

  if(localName_ == 0) {
    const XMLCh *prefix = XPath2NSUtils::getPrefix(name_, mm);
    // An unprefixed variable is in no namespace, whatever the defaults are.
    if(prefix != 0 && *prefix != 0) uri_ = context->getUriBoundToPrefix(prefix, this);
    localName_ = XPath2NSUtils::getLocalName(name_);
  }

  if(value_ == 0) return;
  if(seqType_ != 0) {
    XQTreatAs *treat = new(mm) XQTreatAs(value_, seqType_, mm);
    treat->setLocationInfo(this);
    value_ = treat;
  }
  value_ = value_->staticResolution(context);
}

void XQGlobalVariable::staticTypingOnce(StaticContext *context, StaticTyper *styper)
{
  if(staticTyped_) return;
  staticTyped_ = true;
  staticTyping(context, styper);
}

void XQGlobalVariable::staticTyping(StaticContext *context, StaticTyper *styper)
{
  VariableTypeStore *varStore = context->getVariableTypeStore();

  if(value_ != 0) {
    XQUserFunction::staticTypeFunctionCalls(value_, context, styper);
    value_ = value_->staticTyping(context, styper);
    src_.clear();
    src_.copy(value_->getStaticAnalysis());
    if(src_.isUpdating())
      VINTREL_RAISE(UpdatingGlobalVariableInitializer, this);
  }

  if(value_ == 0 || !required_) {
    if(seqType_ != 0) {
      bool isExact = false;
      seqType_->getStaticType(src_.getStaticType(), context, isExact, seqType_);
    }
    else {
      src_.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
    }
  }

  varStore->declareGlobalVar(uri_, localName_, src_);
}

void XQGlobalVariable::execute(DynamicContext *context) const
{
  static const XMLCh code[] = u"err:XPTY0004";
  try {
    if(value_ == 0 || isParam_) {
      Result supplied = context->getGlobalVariableStore()->getVar(uri_, localName_);
      if(!supplied.isNull()) {
        if(seqType_ != 0) {
          if(isParam_) {
            Result converted = seqType_->convertFunctionArg(supplied, context, xpath1Compat_, seqType_, code);
            context->setExternalVariable(uri_, localName_, converted->toSequence(context));
          }
          else {
            // The supplied value stays as it is; it is only checked.
            Result checked = seqType_->matches(supplied, seqType_, code);
            while(checked->next(context).notNull()) {
            }
          }
        }
        return;
      }
      if(value_ == 0) {
        XPath2MemoryManager *mm = context->getMemoryManager();
        const XMLCh *text = XPath2Utils::concatStrings(u"A value for the external variable ", displayName(mm), mm);
        VINTREL_RAISE_TEXT(ExternalVariableNotProvided, text, this);
      }
    }
    // Computed here, once per run.
    Sequence value = value_->createResult(context, 0)->toSequence(context);
    context->setExternalVariable(uri_, localName_, value);
  }
  catch(const XPath2TypeMatchException &e) {
    XPath2MemoryManager *mm = context->getMemoryManager();
    const XMLCh *text = XPath2Utils::concatStrings(u"The value for the global variable ", displayName(mm),
                                                   u" does not match the declared type: ", mm);
    text = XPath2Utils::concatStrings(text, e.getError(), mm);
    VINTREL_RAISE_TEXT(XPath2TypeMatchMessage, text, this);
  }
}
