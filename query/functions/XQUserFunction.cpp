// XQUserFunction: the declaration, its two stages of resolution, its typing
// (callees first) and its call nodes; UDFStaticTyper, the walk that finds
// the callees.
#include "ast/XQUserFunction.hpp"

#include <string>

#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTNodeImpl.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQTypeswitch.hpp"
#include "ast/XQApplyTemplates.hpp"
#include "ast/XQCallTemplate.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQVariable.hpp"
#include "context/ContextHelpers.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableTypeStore.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/XQFunctionCall.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

// The URI a lexical name's prefix is bound to; null without a prefix.
const XMLCh *prefixURI(const XMLCh *qname, StaticContext *context, const LocationInfo *location)
{
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qname, context->getMemoryManager());
  if(prefix == 0 || *prefix == 0) return 0;
  return context->getUriBoundToPrefix(prefix, location);
}

// Both the vector object and its elements' storage come from the memory manager, so a vector made
// here must end in freeVector and not in delete.
template <class T>
std::vector<T *, VintrelAllocator<T *> > *newVector(XPath2MemoryManager *mm)
{
  return new(mm->allocate(sizeof(std::vector<T *, VintrelAllocator<T *> >)))
    std::vector<T *, VintrelAllocator<T *> >(VintrelAllocator<T *>(mm));
}

// Runs the destructor by hand, since deallocate only returns memory. The pointers in the vector
// are not followed; what they point to must be released separately.
template <class V>
void freeVector(V *v, XPath2MemoryManager *mm)
{
  v->~V();
  mm->deallocate(v);
}

} // namespace

// Joins the parts as {uri}name: the URI urn:a and the name f give {urn:a}f. The string is built in
// the memory of mm.
const XMLCh *XQUserFunction::expandedName(const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *mm)
{
  return XPath2Utils::concatStrings(XPath2Utils::concatStrings(u"{", uri, u"}", mm), name, mm);
}

// ------------------------------------------------------------ parameters

XQUserFunction::ArgumentSpec::ArgumentSpec(const XMLCh *qname, SequenceType *type, XPath2MemoryManager *memMgr)
  : qname_(memMgr->getPooledString(qname)), uri_(0), name_(0), referenced_(true), type_(type), src_(memMgr)
{
}

// Shares the name strings and the type with the source, but starts with an empty analysis of its
// own.
XQUserFunction::ArgumentSpec::ArgumentSpec(const ArgumentSpec *o, XPath2MemoryManager *memMgr)
  : qname_(o->qname_), uri_(o->uri_), name_(o->name_), referenced_(o->referenced_), type_(o->type_), src_(memMgr)
{
}

void XQUserFunction::ArgumentSpec::staticResolution(StaticContext *context)
{
  if(qname_ != 0) {
    // An unprefixed parameter name gets a null URI; the default function namespace applies to
    // function names and not to variables.
    uri_ = prefixURI(qname_, context, this);
    name_ = XPath2NSUtils::getLocalName(qname_);
  }
  // A parameter without a declared type accepts any sequence, so it is typed as zero or more
  // items.
  if(type_ == 0) {
    src_.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
    return;
  }
  type_->staticResolution(context);
  bool isExact = false;
  type_->getStaticType(src_.getStaticType(), context, isExact, type_);
  SequenceType::OccurrenceIndicator occ = type_->getOccurrenceIndicator();
  if(occ == SequenceType::EXACTLY_ONE || occ == SequenceType::ZERO_OR_ONE) src_.setProperties(127);
}

// ------------------------------------------------------------ modes

void XQUserFunction::Mode::staticResolution(StaticContext *context)
{
  if(qname_ == 0) return;
  uri_ = prefixURI(qname_, context, this);
  name_ = XPath2NSUtils::getLocalName(qname_);
}

// The comparison is not symmetric: this is the template's mode and o the instruction's, which is
// null when the instruction names none.
bool XQUserFunction::Mode::equals(const Mode *o) const
{
  // #all applies under every instruction, also one that names no mode.
  if(kind_ == ALL_MODES) return true;
  if(o == 0) return kind_ == DEFAULT_MODE;
  // The current mode is known only at run time, so here it has to count as a possible match for
  // any template mode.
  if(o->kind_ == CURRENT_MODE) return true;
  return kind_ == o->kind_ && XPath2Utils::equals(uri_, o->uri_) && XPath2Utils::equals(name_, o->name_);
}

// ------------------------------------------------------------ declaration

XQUserFunction::XQUserFunction(const XMLCh *qname, ArgumentSpecs *argSpecs, ASTNode *body, SequenceType *returnType,
                               bool isUpdating, bool isGlobal, XPath2MemoryManager *memMgr)
  : FuncFactory(0, 0, argSpecs == 0 ? 0 : argSpecs->size(), argSpecs == 0 ? 0 : argSpecs->size(), memMgr),
    body_(body), exFunc_(0), qname_(qname), pattern_(0), templateInstance_(0), modes_(0), returnType_(returnType),
    argSpecs_(argSpecs), isGlobal_(isGlobal), isUpdating_(isUpdating), isTemplate_(false), src_(memMgr),
    typingStarted_(false), recursive_(false), moduleDocCache_(0)
{
}

XQUserFunction::XQUserFunction(const XMLCh *qname, VectorOfASTNode *pattern, ArgumentSpecs *argSpecs,
                               ASTNode *body, SequenceType *returnType, XPath2MemoryManager *memMgr)
  : FuncFactory(0, 0, argSpecs == 0 ? 0 : argSpecs->size(), argSpecs == 0 ? 0 : argSpecs->size(), memMgr),
    body_(body), exFunc_(0), qname_(qname), pattern_(pattern), templateInstance_(0), modes_(0),
    returnType_(returnType), argSpecs_(argSpecs), isGlobal_(true), isUpdating_(false), isTemplate_(true),
    src_(memMgr), typingStarted_(false), recursive_(false), moduleDocCache_(0)
{
}

// Takes the expanded name directly. With qname_ null, stage 1 keeps this URI and name instead of
// working them out from a written name.
XQUserFunction::XQUserFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs, XPath2MemoryManager *memMgr)
  : FuncFactory(uri, name, numArgs, numArgs, memMgr), body_(0), exFunc_(0), qname_(0), pattern_(0),
    templateInstance_(0), modes_(0), returnType_(0), argSpecs_(0), isGlobal_(true), isUpdating_(false),
    isTemplate_(true), src_(memMgr), typingStarted_(false), recursive_(false), moduleDocCache_(0)
{
}

// The copy shares the body, return type, external function and template instance with the source.
// It gets its own pattern vector, still pointing to the same expressions, and its own Mode and
// ArgumentSpec objects. The typing flags come along, so a copy of a function whose typing has
// started is not typed again by staticTypingOnce.
XQUserFunction::XQUserFunction(const XQUserFunction *o, XPath2MemoryManager *memMgr)
  : FuncFactory(o->uri_, o->name_, o->minArgs_, o->maxArgs_, memMgr), body_(o->body_), exFunc_(o->exFunc_),
    qname_(o->qname_), pattern_(0), templateInstance_(o->templateInstance_), modes_(0), returnType_(o->returnType_),
    argSpecs_(0), isGlobal_(o->isGlobal_), isUpdating_(o->isUpdating_), isTemplate_(o->isTemplate_), src_(memMgr),
    typingStarted_(o->typingStarted_), recursive_(o->recursive_), moduleDocCache_(o->moduleDocCache_)
{
  setLocationInfo(o);
  src_.copy(o->src_);
  if(o->pattern_ != 0) {
    pattern_ = newVector<ASTNode>(memMgr);
    *pattern_ = *o->pattern_;
  }
  if(o->modes_ != 0) {
    modes_ = newVector<Mode>(memMgr);
    for(Mode *m : *o->modes_) modes_->push_back(new(memMgr) Mode(m));
  }
  if(o->argSpecs_ != 0) {
    argSpecs_ = newVector<ArgumentSpec>(memMgr);
    for(ArgumentSpec *a : *o->argSpecs_) argSpecs_->push_back(new(memMgr) ArgumentSpec(a, memMgr));
  }
}

// Frees what the declaration holds directly: the vectors, modes and parameter specs. The body, the
// pattern expressions and the return type are left alone, since copies share them.
void XQUserFunction::releaseImpl()
{
  if(pattern_ != 0) freeVector(pattern_, memMgr_);
  if(modes_ != 0) {
    for(Mode *m : *modes_) memMgr_->deallocate(m);
    freeVector(modes_, memMgr_);
  }
  if(argSpecs_ != 0) {
    for(ArgumentSpec *a : *argSpecs_) {
      // The analysis has to be cleared by hand, because deallocate does not run the spec's
      // destructor.
      a->getStaticAnalysis().clear();
      memMgr_->deallocate(a);
    }
    freeVector(argSpecs_, memMgr_);
  }
  src_.clear();
  memMgr_->deallocate(this);
}

// Keeps the arity in step with the list. callsItself and the lookup of external functions both go
// by minArgs_, so the specs must not be replaced without it.
void XQUserFunction::setArgumentSpecs(ArgumentSpecs *specs)
{
  argSpecs_ = specs;
  minArgs_ = maxArgs_ = specs == 0 ? 0 : specs->size();
}

ASTNode *XQUserFunction::createInstance(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) const
{
  return new(memMgr) XQUserFunctionInstance(this, args, memMgr);
}

// ------------------------------------------------------------ resolution

void XQUserFunction::staticResolutionStage1(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();

  if(qname_ != 0) {
    const XMLCh *prefix = XPath2NSUtils::getPrefix(qname_, mm);
    // This is the rule XQFunctionCall::staticResolution applies to calls, so a declaration and a
    // call written with the same name in the same context agree on the namespace.
    const XMLCh *uri = (prefix == 0 || *prefix == 0) ? context->getDefaultFuncNS()
                                                     : context->getUriBoundToPrefix(prefix, this);
    setURINameHash(uri, XPath2NSUtils::getLocalName(qname_));
  }
  if(name_ != 0) {
    setURINameHash(uri_, name_);
    // Templates are exempt from the namespace checks, and nameless functions never get here. An
    // unprefixed function is refused when the default function namespace is a reserved one or is
    // empty.
    if(!isTemplate_) {
      if(XPath2Utils::equals(uri_, xercesc::XMLUni::fgXMLURIName) ||
         XPath2Utils::equals(uri_, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA) ||
         XPath2Utils::equals(uri_, xercesc::SchemaSymbols::fgURI_XSI) ||
         XPath2Utils::equals(uri_, XQFunction::XMLChFunctionURI))
        VINTREL_RAISE(UserFunctionReservedNamespace, this);
      if(uri_ == 0 || *uri_ == 0) VINTREL_RAISE(UserFunctionWithoutNamespace, this);
    }
  }

  // No body means an external function, which must already be known to the context under this URI,
  // name and arity. Otherwise the error text reads, for example, External function '{urn:a}f' with
  // 2.
  if(body_ == 0) {
    exFunc_ = context->lookUpExternalFunction(uri_, name_, minArgs_);
    if(exFunc_ == 0) {
      std::u16string count;
      for(char c : std::to_string(minArgs_)) count += static_cast<char16_t>(c);
      const XMLCh *msg = XPath2Utils::concatStrings(u"External function '", expandedName(uri_, name_, mm),
                                                    u"' with ", mm);
      VINTREL_RAISE_TEXT(ExternalFunctionNotBound, XPath2Utils::concatStrings(msg, count.c_str(), mm), this);
    }
  }

  if(argSpecs_ != 0) {
    // All names must be resolved before they are compared: $p:x and $q:x are duplicates when both
    // prefixes are bound to the same URI.
    for(ArgumentSpec *a : *argSpecs_) a->staticResolution(context);
    checkParameterNames();
  }

  if(modes_ != 0) {
    for(Mode *m : *modes_) m->staticResolution(context);
    checkModes();
  }

  if(returnType_ != 0) {
    returnType_->staticResolution(context);
    // This must happen before stage 2 resolves the body. The search for tail calls looks for
    // XQFunctionCall nodes and their written names, and resolution replaces those nodes. The
    // conversion added here is then resolved together with the body.
    if(body_ != 0) body_ = convertReturn(body_, context);
    bool isExact = false;
    // The declared type is provisional and holds until staticTyping puts the body's analysis in
    // its place. In a recursive cycle it is what a call can go by while the body is still being
    // typed.
    returnType_->getStaticType(src_.getStaticType(), context, isExact, returnType_);
  }
  else {
    src_.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
  }
  if(isUpdating_) src_.updating(true);
  src_.forceNoFolding(true);

  // Patterns start as any number of nodes; typePatterns reads their types again once they have
  // been typed.
  if(pattern_ != 0)
    for(ASTNode *p : *pattern_)
      static_cast<ASTNodeImpl *>(p)->getStaticAnalysis().getStaticType() =
        StaticType(StaticType::NODE_TYPE, 0, StaticType::UNLIMITED);

  // A template gets a call to itself whose arguments are variables named after its parameters:
  // with parameters $a and $b, the call passes $a and $b. Stage 2 resolves this call, and
  // staticTyping types it in a scope that declares those names.
  if(isTemplate_) {
    VectorOfASTNode args = VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
    if(argSpecs_ != 0)
      for(ArgumentSpec *a : *argSpecs_) {
        XQVariable *var = new(mm) XQVariable(a->getURI(), a->getName(), mm);
        var->setLocationInfo(a);
        args.push_back(var);
      }
    templateInstance_ = createInstance(args, mm);
    templateInstance_->setLocationInfo(this);
  }
}

// Recognises a call by written name and argument count, so a two-argument f calling a one-argument
// f is not calling itself. Templates and nameless functions never match.
bool XQUserFunction::callsItself(const ASTNode *expr) const
{
  if(expr->getType() != ASTNode::FUNCTION_CALL || isTemplate_ || qname_ == 0) return false;
  const XQFunctionCall *call = static_cast<const XQFunctionCall *>(expr);
  // The same written name names the same function here: a tail position
  // of the body is inside no element constructor that could bind its
  // prefix anew.
  return call->getArguments()->size() == minArgs_ && XPath2Utils::equals(call->getQName(), qname_);
}

// Follows only the branches of conditionals and typeswitches; any other expression counts as a
// leaf that either is the call or is not. For if(c) then 1 else f(x) the second branch gives true,
// while 1 + f(x) gives false, since the addition still waits for the value.
bool XQUserFunction::callsItselfLast(const ASTNode *expr) const
{
  ExpressionDepth depth(expr);
  if(expr->getType() == ASTNode::IF) {
    const XQIf *branch = static_cast<const XQIf *>(expr);
    return callsItselfLast(branch->getWhenTrue()) || callsItselfLast(branch->getWhenFalse());
  }
  if(expr->getType() == ASTNode::TYPESWITCH) {
    const XQTypeswitch *cases = static_cast<const XQTypeswitch *>(expr);
    for(const XQTypeswitch::Case *c : *cases->getCases())
      if(callsItselfLast(c->getExpression())) return true;
    const XQTypeswitch::Case *otherwise = cases->getDefaultCase();
    return otherwise != 0 && callsItselfLast(otherwise->getExpression());
  }
  return callsItself(expr);
}

// The return type's conversion (atomisation, promotions, the type and
// cardinality check) is applied to the whole body, unless a branch of the
// body (of its conditionals and typeswitches) ends in a call of this
// function itself: then it is applied to each branch but those calls. Such
// a call converts its own value to the same type, and converting a
// converted value again changes nothing, so the call stays in tail
// position and a tail-recursive function runs in constant stack (with the
// conversion round it, each call would wait for the next one's value).
// A branch whose type can never match is reported when it runs, as the
// check over the whole body did. A function-typed value is converted
// round the whole body (its conversion wraps the function anew each time).
ASTNode *XQUserFunction::convertReturn(ASTNode *expr, StaticContext *context)
{
  const SequenceType::ItemType *item = returnType_->getItemType();
  if((item != 0 && item->getItemTestType() == SequenceType::ItemType::FUNCTION_TEST) || !callsItselfLast(expr))
    return returnType_->convertFunctionArg(expr, context, false, returnType_);
  return convertBranches(expr, context);
}

// Conditionals and typeswitches are changed in place and returned as they are; only their leaves
// are wrapped. In if($n = 0) then $acc else f($n - 1, $acc) the conversion goes round $acc and the
// call stays bare.
ASTNode *XQUserFunction::convertBranches(ASTNode *expr, StaticContext *context)
{
  ExpressionDepth depth(expr);
  if(expr->getType() == ASTNode::IF) {
    XQIf *branch = static_cast<XQIf *>(expr);
    branch->setWhenTrue(convertBranches(branch->getWhenTrue(), context));
    branch->setWhenFalse(convertBranches(branch->getWhenFalse(), context));
    return expr;
  }
  if(expr->getType() == ASTNode::TYPESWITCH) {
    XQTypeswitch *cases = static_cast<XQTypeswitch *>(expr);
    for(XQTypeswitch::Case *c : *cases->getCases()) c->setExpression(convertBranches(c->getExpression(), context));
    XQTypeswitch::Case *otherwise = cases->getDefaultCase();
    if(otherwise != 0) otherwise->setExpression(convertBranches(otherwise->getExpression(), context));
    return expr;
  }
  if(callsItself(expr)) return expr;
  ASTNode *converted = returnType_->convertFunctionArg(expr, context, false, returnType_);
  // The cast is unchecked and relies on convertFunctionArg returning an XQTreatAs as its outermost
  // node. convertReturn keeps function-typed returns away from this path.
  static_cast<XQTreatAs *>(converted)->setDeferMismatch(true);
  return converted;
}

// Compares each pair once on the expanded name, so the specs must be resolved already. The first
// clash found raises the error.
void XQUserFunction::checkParameterNames() const
{
  for(size_t i = 0; i < argSpecs_->size(); ++i)
    for(size_t j = i + 1; j < argSpecs_->size(); ++j) {
      const ArgumentSpec *a = (*argSpecs_)[i], *b = (*argSpecs_)[j];
      if(!XPath2Utils::equals(a->getURI(), b->getURI()) || !XPath2Utils::equals(a->getName(), b->getName()))
        continue;
      std::u16string msg = isTemplate_ ? u"Template " : u"User-defined function ";
      // An inline function has no name to report, so the message then leaves it out.
      if(name_ != 0) {
        msg += u"'";
        msg += expandedName(uri_, name_, memMgr_);
        msg += u"' ";
      }
      msg += u"has two parameters with the expanded QName '";
      msg += expandedName(a->getURI(), a->getName(), memMgr_);
      VINTREL_RAISE_TEXT(DuplicateParameterName, msg.c_str(), this);
    }
}

void XQUserFunction::checkModes() const
{
  // An empty list is an error, whereas a null modes_ never reaches this check.
  if(modes_->empty()) VINTREL_RAISE(TemplateWithoutMode, this);
  for(size_t i = 0; i < modes_->size(); ++i) {
    const Mode *m = (*modes_)[i];
    if(m->getKind() == Mode::ALL_MODES && modes_->size() > 1) VINTREL_RAISE(AllModesWithOthers, m);
    for(size_t j = i + 1; j < modes_->size(); ++j) {
      const Mode *later = (*modes_)[j];
      // The kind is compared as well as the name, because modes without a name would otherwise
      // look alike. The error points at the later of the two.
      if(later->getKind() == m->getKind() && XPath2Utils::equals(later->getName(), m->getName()) &&
         XPath2Utils::equals(later->getURI(), m->getURI()))
        VINTREL_RAISE_TEXT(ModeRepeated,
                           XPath2Utils::concatStrings(u"The mode ", expandedName(m->getURI(), m->getName(), memMgr_),
                                                      memMgr_),
                           later);
    }
  }
}

void XQUserFunction::staticResolutionStage2(StaticContext *context)
{
  // The reference matters: resolution can return another node and release the old one, as
  // XQFunctionCall does, so each slot must take the result.
  if(pattern_ != 0)
    for(ASTNode *&p : *pattern_) p = p->staticResolution(context);
  if(templateInstance_ != 0) templateInstance_ = templateInstance_->staticResolution(context);
  if(body_ != 0) body_ = body_->staticResolution(context);
}

// ------------------------------------------------------------ typing

void XQUserFunction::staticTypeFunctionCalls(ASTNode *expr, StaticContext *context, StaticTyper *styper)
{
  // Types the definitions of the functions that expr calls before expr itself is typed, because a
  // call node copies its analysis from the function's definition.
  if(expr == 0) return;
  UDFStaticTyper udf;
  udf.run(expr, context, styper);
}

void XQUserFunction::staticTypingOnce(StaticContext *context, StaticTyper *styper)
{
  if(typingStarted_) {
    recursive_ = true;
    return;
  }
  // Set before the typing starts, since the walk over the body can lead back here. If f calls g
  // and g calls f, the second arrival at f returns at once, and g is typed with the analysis f has
  // from stage 1. Without this the two would type each other without end.
  typingStarted_ = true;
  staticTyping(context, styper);
}

// Works out the type of the context item inside the body. For a template it is the union of what
// its patterns can match, so patterns for elements and for attributes allow either.
void XQUserFunction::typePatterns(StaticType &contextItemType, StaticContext *context, StaticTyper *styper)
{
  if(pattern_ != 0 && !pattern_->empty()) {
    bool first = true;
    for(ASTNode *&p : *pattern_) {
      p = p->staticTyping(context, styper);
      if(first) contextItemType = p->getStaticAnalysis().getStaticType();
      else contextItemType |= p->getStaticAnalysis().getStaticType();
      first = false;
    }
    // Patterns may be typed as many nodes, but the body runs with one of them at a time.
    contextItemType.setCardinality(1, 1);
  }
  // A named template can be called with any context item, so its patterns, if it has them, promise
  // nothing about the type. A nameless function is treated alike; a named function keeps the type
  // passed in.
  if((isTemplate_ && name_ != 0) || (!isTemplate_ && name_ == 0))
    contextItemType = StaticType(StaticType::ITEM_TYPE, 1, 1);
}

void XQUserFunction::checkUpdating() const
{
  const StaticAnalysis &body = body_->getStaticAnalysis();
  // A body that is only possibly updating passes on both sides: it satisfies an updating
  // declaration and is not refused in a plain one.
  if(isUpdating_) {
    if(!body.isUpdating() && !body.isPossiblyUpdating()) VINTREL_RAISE(UpdatingFunctionNotUpdating, this);
  }
  else if(body.isUpdating()) {
    if(isTemplate_) VINTREL_RAISE(UpdatingTemplateBody, this);
    VINTREL_RAISE(UpdatingFunctionBody, this);
  }
}

void XQUserFunction::staticTyping(StaticContext *context, StaticTyper *styper)
{
  // An external function keeps the analysis that stage 1 derived from its signature.
  if(body_ == 0) return;
  if(isUpdating_ && returnType_ != 0) VINTREL_RAISE(UpdatingFunctionReturnType, this);

  // Callees come first, so that the calls in the body find finished analyses when the body is
  // typed below.
  if(context != 0) staticTypeFunctionCalls(body_, context, styper);

  StaticType contextItemType;
  typePatterns(contextItemType, context, styper);

  {
    VariableTypeStore *store = context == 0 ? 0 : context->getVariableTypeStore();
    if(store != 0) {
      // A declared function sees no local variables from around it, while an inline function can
      // use those in scope where it is written. XQUserFunctionInstance::parentScope makes the same
      // distinction at run time.
      if(isGlobal_) store->addLocalScope();
      else store->addLogicalBlockScope();
    }
    // Closes the scope also when the body's typing fails.
    struct ScopeGuard
    {
      VariableTypeStore *store;
      ~ScopeGuard()
      {
        if(store != 0) store->removeScope();
      }
    } guard{store};
    // The parameters carry the types that ArgumentSpec::staticResolution gave them, so stage 1
    // must have run.
    if(store != 0 && argSpecs_ != 0)
      for(ArgumentSpec *a : *argSpecs_) store->declareVar(a->getURI(), a->getName(), a->getStaticAnalysis());
    AutoContextItemTypeReset itemType(context, contextItemType);
    body_ = body_->staticTyping(context, styper);
  }

  checkUpdating();

  // The body's analysis replaces the provisional one, including its type. Only after the typing
  // above is it complete.
  src_.clear();
  src_.copy(body_->getStaticAnalysis());
  // Parameters are bound by the function, so they are taken out of the variables it depends on.
  // One the body never uses is marked, and evaluateArguments then skips its argument: for f($a,
  // $b) with the body $a, the second argument is not evaluated.
  if(argSpecs_ != 0)
    for(ArgumentSpec *a : *argSpecs_)
      if(!src_.removeVariable(a->getURI(), a->getName())) a->setNotReferenced();

  if(templateInstance_ != 0 && context != 0) {
    StaticAnalysis param(memMgr_);
    // Each parameter counts as exactly one item of any kind here, whatever its declared type.
    param.getStaticType() = StaticType(StaticType::ITEM_TYPE, 1, 1);
    AutoVarTypeScope scope(context);
    if(argSpecs_ != 0)
      for(ArgumentSpec *a : *argSpecs_) scope.store()->declareVar(a->getURI(), a->getName(), param);
    AutoMessageListenerReset quiet(context);
    templateInstance_ = templateInstance_->staticTyping(context, styper);
  }
}

// ------------------------------------------------------------ callee walk

ASTNode *UDFStaticTyper::run(ASTNode *item, StaticContext *context, StaticTyper *styper)
{
  // The overrides below read these two members during the walk, so they must be set before it
  // begins.
  context_ = context;
  styper_ = styper;
  return optimize(item);
}

ASTNode *UDFStaticTyper::optimizeUserFunction(XQUserFunctionInstance *item)
{
  // The call holds its definition as const, but typing changes the definition. staticTypingOnce
  // makes repeated calls to one function harmless.
  const_cast<XQUserFunction *>(item->getFunctionDefinition())->staticTypingOnce(context_, styper_);
  return ASTVisitor::optimizeUserFunction(item);
}

// The walk does not work out which template an instruction will choose, so it types every
// candidate: those with a pattern for apply-templates, those with a name for call-template. A
// template with both is still typed once. Without a context there is no list to go through.
void UDFStaticTyper::typeTemplates(bool withPattern)
{
  if(context_ == 0) return;
  for(XQUserFunction *t : context_->getTemplateRules())
    if(withPattern ? t->getPattern() != 0 : t->getName() != 0) t->staticTypingOnce(context_, styper_);
}

ASTNode *UDFStaticTyper::optimizeApplyTemplates(XQApplyTemplates *item)
{
  typeTemplates(true);
  return ASTVisitor::optimizeApplyTemplates(item);
}

ASTNode *UDFStaticTyper::optimizeCallTemplate(XQCallTemplate *item)
{
  typeTemplates(false);
  return ASTVisitor::optimizeCallTemplate(item);
}

// The walk stops here, so functions called only inside the inline function's body are not typed
// from this point.
ASTNode *UDFStaticTyper::optimizeInlineFunction(XQInlineFunction *item)
{
  return item;
}

// A reference calls nothing by itself, so the function it names is not typed on its account.
ASTNode *UDFStaticTyper::optimizeFunctionRef(XQFunctionRef *item)
{
  return item;
}
