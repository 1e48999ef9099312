// XQApplyTemplates: resolution and typing of the instruction, the choice of
// a template per selected node, the built-in rules and the start of a
// template with its with-params.
#include "ast/XQApplyTemplates.hpp"

#include <memory>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "context/VarStoreImpl.hpp"
#include "events/SequenceBuilder.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

const XMLCh err_XTTE0520[] = u"err:XTTE0520";

bool sameName(const XMLCh *uri1, const XMLCh *name1, const XMLCh *uri2, const XMLCh *name2)
{
  // A null URI stands for no namespace, so an unprefixed with-param pairs with a parameter that
  // has no namespace either.
  return XPath2Utils::equals(name1, name2) && XPath2Utils::equals(uri1, uri2);
}

// Some mode of the template matches the instruction's mode.
bool modeMatches(const XQUserFunction *func, const XQUserFunction::Mode *mode)
{
  // A function without a mode list matches no mode at all, not even the absent one. `mode` is null
  // when the instruction names none, and goes to equals as it is.
  const XQUserFunction::ModeList *modes = func->getModeList();
  if(modes == 0) return false;
  for(const XQUserFunction::Mode *m : *modes)
    if(m->equals(mode)) return true;
  return false;
}

// One of the template's patterns selects the context item.
bool patternMatches(const XQUserFunction *func, DynamicContext *context)
{
  // Pulling one item settles the test, so the rest of a pattern's result stays unevaluated. The
  // caller must have set the context item, and a non-null pattern list is a precondition.
  for(const ASTNode *p : *func->getPattern())
    if(p->createResult(context)->next(context).notNull()) return true;
  return false;
}

// The lazy result is a loop over two levels: select_ supplies the nodes, and current_ is the
// running template's result for node_. A null node_ means that the next node has still to be
// fetched, which is also the state at the start. params_ holds the with-params once for all nodes,
// so that each template started here reads the same bindings.
class ApplyTemplatesResult : public ResultImpl
{
public:
  // params_ starts empty. createResult fills it through params() for the instruction itself, while
  // the nested result of a built-in rule leaves it empty and finds the with-params through
  // `parentStore`.
  ApplyTemplatesResult(const XQApplyTemplates *ast, AdoptedResult select, const UserFunctions &templates,
                       const VariableStore *parentStore, DynamicContext *context)
    : ResultImpl(ast), ast_(ast), templates_(templates), select_(select), node_(0),
      params_(context->getMemoryManager(), parentStore), current_(0)
  {
  }

  virtual Item::Ptr next(DynamicContext *context)
  {
    // Both guards give the caller its own focus and variables back on every way out, including an
    // exception, since this result changes them between pulls.
    AutoContextInfoReset focus(context);
    AutoVariableStoreReset vars(context, &params_);
    for(;;) {
      if(node_.notNull()) {
        // The caller may have moved the focus since the last pull, so the node is set again before
        // the template's lazy result continues.
        context->setContextItem(node_);
        Item::Ptr item = current_->next(context);
        if(item.notNull()) return item;
      }
      // The select belongs to the caller, so its focus and variables must be back before the next
      // node is pulled. Without this, a select that reads the context item or a variable would see
      // the last node and the with-params.
      focus.resetContextInfo();
      vars.reset();
      node_ = select_->next(context);
      if(node_.isNull()) {
        current_ = 0;
        return 0;
      }
      context->setContextItem(node_);
      // The patterns run with the node as context item but still with the caller's variables; the
      // with-params come into scope only after the choice is made.
      const XQUserFunction *func = findTemplate(context);
      context->setVariableStore(&params_);
      current_ = func != 0 ? XQApplyTemplates::executeTemplate(func, ast_->getArguments(), &params_, context, this)
                           : executeBuiltInTemplate(context);
    }
  }

  VarStoreImpl &params() { return params_; }

private:
  // The null tests come first because typeCandidates leaves null entries and patternMatches
  // dereferences the pattern list. The mode is compared before the patterns, which have to be
  // evaluated.
  const XQUserFunction *findTemplate(DynamicContext *context) const
  {
    for(const XQUserFunction *func : templates_)
      if(func != 0 && func->getPattern() != 0 && modeMatches(func, ast_->getMode()) && patternMatches(func, context))
        return func;
    return 0;
  }

  Result executeBuiltInTemplate(DynamicContext *context)
  {
    // The cast relies on staticResolution, which wraps the select in a treat as node()*; the
    // nested results get their nodes from the child axis.
    const Node *node = static_cast<const Node *>(node_.get());
    const XMLCh *kind = node->dmNodeKind();
    if(kind == Node::document_string || kind == Node::element_string) {
      Result children = node->getAxisResult(XQStep::CHILD, 0, context, this);
      // The children can match rules that typing struck from templates_ for the select's own
      // nodes, so the nested result starts from the context's full list. Passing &params_ as the
      // parent store hands the with-params down: for a document whose rule is found two levels
      // lower, the lookup climbs through two nested stores to the original bindings.
      return new ApplyTemplatesResult(ast_, children, context->getTemplateRules(), &params_, context);
    }
    if(kind == Node::text_string || kind == Node::attribute_string) {
      std::unique_ptr<SequenceBuilder> builder(context->createSequenceBuilder());
      builder->textEvent(node->dmStringValue(context));
      builder->endEvent();
      return Result(builder->getSequence());
    }
    return Result(0);
  }

  const XQApplyTemplates *ast_;
  UserFunctions templates_;
  Result select_;
  Item::Ptr node_;
  VarStoreImpl params_;
  Result current_;
};

} // namespace

XQTemplateArgument::XQTemplateArgument(const XMLCh *qname, ASTNode *value, XPath2MemoryManager *memMgr)
  : qname(memMgr->getPooledString(qname)), uri(0), name(0), value(value), seqType(0), src(memMgr)
{
}

void XQTemplateArgument::resolveName(StaticContext *context, const LocationInfo *location)
{
  // A non-null name marks the argument as resolved, so a second call, or one on a copy that took
  // over uri and name, changes nothing.
  if(name != 0) return;
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qname, context->getMemoryManager());
  uri = (prefix == 0 || *prefix == 0) ? 0 : context->getUriBoundToPrefix(prefix, location);
  name = XPath2NSUtils::getLocalName(qname);
}

TemplateArguments *copyTemplateArguments(const TemplateArguments *args, XPath2MemoryManager *mm)
{
  if(args == 0) return 0;
  // The vector is built by hand in the manager's memory, which is why releaseTemplateArguments
  // calls its destructor explicitly before giving the memory back.
  TemplateArguments *result = new(mm->allocate(sizeof(TemplateArguments)))
    TemplateArguments(VintrelAllocator<XQTemplateArgument *>(mm));
  for(const XQTemplateArgument *arg : *args) {
    XQTemplateArgument *copy = new(mm) XQTemplateArgument(arg->qname, arg->value, mm);
    copy->uri = arg->uri;
    copy->name = arg->name;
    copy->seqType = arg->seqType;
    copy->setLocationInfo(arg);
    result->push_back(copy);
  }
  return result;
}

void releaseTemplateArguments(TemplateArguments *args, XPath2MemoryManager *mm)
{
  if(args == 0) return;
  for(XQTemplateArgument *arg : *args) {
    arg->src.clear();
    mm->deallocate(arg);
  }
  args->~TemplateArguments();
  mm->deallocate(args);
}

void raiseParameterMissing(const XQUserFunction::ArgumentSpec *spec, const LocationInfo *location,
                           XPath2MemoryManager *mm, const ErrorSite &site)
{
  const XMLCh *name = XQUserFunction::expandedName(spec->getURI(), spec->getName(), mm);
  raiseError(VintrelError::TemplateParameterMissing,
             XPath2Utils::concatStrings(u"No value is specified for the template parameter ", name, mm), site,
             location);
}

void raiseTemplateNotDefined(const XMLCh *uri, const XMLCh *name, const LocationInfo *location,
                             XPath2MemoryManager *mm, const ErrorSite &site)
{
  const XMLCh *expanded = XQUserFunction::expandedName(uri, name, mm);
  raiseError(VintrelError::TemplateNotDefined, XPath2Utils::concatStrings(u"A template called ", expanded, mm), site,
             location);
}

void releaseTemplateVector(const UserFunctions &templates)
{
  UserFunctions &v = const_cast<UserFunctions &>(templates);
  // Swapping with an empty temporary frees the storage at the end of the statement; clear() would
  // keep the capacity allocated.
  UserFunctions(v.get_allocator()).swap(v);
}

XQApplyTemplates::XQApplyTemplates(ASTNode *expr, TemplateArguments *args, XQUserFunction::Mode *mode,
                                   XPath2MemoryManager *memMgr)
  : ASTNodeImpl(APPLY_TEMPLATES, memMgr), expr_(expr), args_(args), mode_(mode),
    templates_(VintrelAllocator<XQUserFunction *>(memMgr))
{
}

XQApplyTemplates::XQApplyTemplates(ASTNode *expr, TemplateArguments *args, XQUserFunction::Mode *mode,
                                   const UserFunctions &templates, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(APPLY_TEMPLATES, memMgr), expr_(expr), args_(args), mode_(mode),
    templates_(templates.begin(), templates.end(), VintrelAllocator<XQUserFunction *>(memMgr))
{
}

void XQApplyTemplates::resolveArgumentNames(TemplateArguments *args, StaticContext *context,
                                            const LocationInfo *location, bool resolveValues)
{
  if(args == 0) return;
  XPath2MemoryManager *mm = context->getMemoryManager();
  for(size_t i = 0; i < args->size(); ++i) {
    XQTemplateArgument *arg = (*args)[i];
    arg->resolveName(context, location);
    if(resolveValues) arg->value = arg->value->staticResolution(context);
    // Names are compared after resolution, so p:x and q:x clash when both prefixes are bound to
    // one URI. Each name is checked against the earlier ones, which are resolved by then: for a,
    // b, a the error is raised at the third argument.
    for(size_t j = 0; j < i; ++j)
      if(sameName((*args)[j]->uri, (*args)[j]->name, arg->uri, arg->name))
        VINTREL_RAISE_TEXT(DuplicateTemplateParameter,
                           XPath2Utils::concatStrings(u"Two template parameters have the name ",
                                                      XQUserFunction::expandedName(arg->uri, arg->name, mm), mm),
                           arg);
  }
}

ASTNode *XQApplyTemplates::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  SequenceType *nodes = new(mm) SequenceType(new(mm) SequenceType::ItemType(SequenceType::ItemType::ANY_NODE_TEST),
                                             SequenceType::ZERO_TO_MANY);
  nodes->setLocationInfo(this);
  // The check carries its own error code, so a select that yields something other than nodes is
  // reported as XTTE0520 and not as a general type error.
  XQTreatAs *treat = new(mm) XQTreatAs(expr_, nodes, mm, err_XTTE0520);
  treat->setLocationInfo(this);
  expr_ = treat->staticResolution(context);
  resolveArgumentNames(args_, context, this, true);
  if(mode_ != 0) mode_->staticResolution(context);
  return this;
}

void XQApplyTemplates::typeCandidates(StaticAnalysis &src, UserFunctions &templates,
                                      const std::function<bool(const XQUserFunction *)> &keep)
{
  bool first = true;
  for(XQUserFunction *&func : templates) {
    // Rejected entries are nulled in place, which keeps the order of the others; findTemplate
    // depends on that order to pick the first match.
    if(func == 0 || !keep(func)) {
      func = 0;
      continue;
    }
    const StaticAnalysis &body = func->getBodyStaticAnalysis();
    if(first) {
      src.getStaticType() = body.getStaticType();
      src.setProperties(body.getProperties());
    }
    else {
      // Whichever accepted body runs supplies the result, so the types are united, while a
      // property survives only if all accepted bodies have it. The first body has to assign,
      // because intersecting with the cleared properties would lose its own.
      src.getStaticType() |= body.getStaticType();
      src.setProperties(src.getProperties() & body.getProperties());
    }
    first = false;
    src.add(body);
  }
}

void XQApplyTemplates::addArgumentAnalyses(StaticAnalysis &src, const TemplateArguments *args)
{
  if(args == 0) return;
  // All removals must come before the first addition. With a = $b and b = 1, the $b in the value
  // of a is the caller's variable; removing b after adding that value would drop a real
  // dependency.
  for(const XQTemplateArgument *arg : *args) src.removeVariable(arg->uri, arg->name);
  for(const XQTemplateArgument *arg : *args) src.add(arg->value->getStaticAnalysis());
}

ASTNode *XQApplyTemplates::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // An earlier typing may have nulled entries for another select type, so the list is taken
  // afresh. Without a context the present list is narrowed further.
  if(context != 0) templates_.assign(context->getTemplateRules().begin(), context->getTemplateRules().end());
  const StaticType &selectType = expr_->getStaticAnalysis().getStaticType();
  bool any = false;
  typeCandidates(src_, templates_, [&](const XQUserFunction *func) {
    if(func->getPattern() == 0 || !modeMatches(func, mode_)) return false;
    for(const ASTNode *p : *func->getPattern())
      if(p->getStaticAnalysis().getStaticType().containsType(selectType)) return any = true;
    return false;
  });
  // With no rule left, only the built-in rules run: they make nodes.
  if(!any) src_.getStaticType() = StaticType(StaticType::NODE_TYPE, 0, StaticType::UNLIMITED);
  // This has to follow the bodies' analyses and precede the select's: the with-params hide
  // variables from the bodies, not from the select.
  addArgumentAnalyses(src_, args_);
  src_.add(expr_->getStaticAnalysis());
  return this;
}

void XQApplyTemplates::evaluateArguments(VarStoreImpl &store, DynamicContext *context) const
{
  if(args_ == 0) return;
  for(const XQTemplateArgument *arg : *args_)
    store.setVar(arg->uri, arg->name, ClosureResult::create(arg->value, context), ResultBufferImpl::UNLIMITED_COUNT);
}

Result XQApplyTemplates::createResult(DynamicContext *context, int) const
{
  ApplyTemplatesResult *result =
    new ApplyTemplatesResult(this, expr_->createResult(context), templates_, context->getVariableStore(), context);
  // The owner is taken before the arguments are bound, so that the result is released if binding
  // one of them throws.
  Result owner(result);
  evaluateArguments(result->params(), context);
  return owner;
}

Result XQApplyTemplates::executeTemplate(const XQUserFunction *func, const TemplateArguments *args,
                                         const VarStoreImpl *store, DynamicContext *context,
                                         const LocationInfo *location)
{
  // The fresh scope is used only when no store is passed in. Its parent is the caller's store.
  VarStoreImpl local(context->getMemoryManager(), context->getVariableStore());
  if(store == 0) store = &local;
  const XQUserFunction::ArgumentSpecs *specs = func->getArgumentSpecs();
  if(specs != 0)
    for(const XQUserFunction::ArgumentSpec *spec : *specs) {
      const XQTemplateArgument *found = 0;
      if(args != 0)
        for(const XQTemplateArgument *arg : *args)
          if(sameName(arg->uri, arg->name, spec->getURI(), spec->getName())) {
            found = arg;
            break;
          }
      // The check runs for a supplied store too, since a name missing there could otherwise be
      // found in an outer scope.
      if(found == 0) raiseParameterMissing(spec, location, context->getMemoryManager(), VINTREL_SITE);
      if(store == &local)
        local.setVar(spec->getURI(), spec->getName(), ClosureResult::create(found->value, context),
                     ResultBufferImpl::UNLIMITED_COUNT);
    }
  return ClosureResult::create(func->getTemplateInstance(), context, store);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQApplyTemplates::walkChildren(ASTWalker &walker)
{
  // The walker may return a different node, so each operand is stored back.
  setExpression(walker.walk(getExpression()));
  if(getArguments() != 0)
    for(XQTemplateArgument *arg : *getArguments()) arg->value = walker.walk(arg->value);
}

ASTNode *XQApplyTemplates::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The mode is shared with the original. The templates are copied with their null entries, so the
  // copy keeps what typing ruled out.
  XQApplyTemplates *result = new(mm) XQApplyTemplates(getExpression(),
                                                       copyTemplateArguments(getArguments(), mm),
                                                       getMode(), getTemplates(), mm);
  return finishCopy(result, context);
}

void XQApplyTemplates::release()
{
  // The operands go first because the walk reaches the with-param values through args_; the node
  // itself goes last, since the calls before it read its members.
  releaseOperands();
  releaseTemplateArguments(getArguments(), getMemoryManager());
  releaseTemplateVector(getTemplates());
  releaseNode();
}
