// XQFunction: signature parsing and display, the arity check, argument
// conversion and analysis, and the default lazy evaluation.
#include "ast/XQFunction.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include <cassert>
#include <cstdint>
#include <string>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionCodepointEqual.hpp"
#include "runtime/SingleResult.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/SequenceType.hpp"
#include "functions/FunctionPut.hpp"

using xercesc::SchemaSymbols;

namespace {

// The items of a signature text, split at commas; empty items are skipped.
std::vector<std::string> splitItems(const char *text)
{
  // A null text gives no items. Blanks are kept here, and parseParamDecl removes them through
  // collapse.
  std::vector<std::string> items;
  std::string current;
  for(const char *p = text; p != 0 && *p != 0; ++p) {
    if(*p == ',') {
      if(!current.empty()) items.push_back(current);
      current.clear();
    }
    else {
      current += *p;
    }
  }
  if(!current.empty()) items.push_back(current);
  return items;
}

// Trims the item and reduces each inner run of white space to one blank. The blank is only noted
// when seen and written before the next character, so a trailing run is dropped, and the test for
// an empty out drops a leading one.
std::string collapse(const std::string &item)
{
  std::string out;
  bool space = false;
  for(char c : item) {
    if(c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if(space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The pooled string belongs to the memory manager, so it outlives the temporary std::string it is
// made from.
const XMLCh *pooled(const std::string &text, XPath2MemoryManager *mm)
{
  return mm->getPooledString(text.c_str());
}

}

// fName_ keeps the pointer it is given and not a copy of the text; copy() depends on this when it
// compares names by address.
XQFunction::XQFunction(const XMLCh *name, size_t minArgs, size_t maxArgs, const char *paramDecl,
                       const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(FUNCTION, memMgr), fName_(name), fURI_(XMLChFunctionURI), signature_(0), minArgs_(minArgs),
    maxArgs_(maxArgs), paramTypes_(VintrelAllocator<SequenceType *>(memMgr)), args_(args)
{
  parseParamDecl(paramDecl, memMgr);
  // A bound equal to UNLIMITED switches its own test off. The check comes after the parameter
  // types are parsed but before the signature text is built.
  if((minArgs != UNLIMITED && args_.size() < minArgs) || (maxArgs != UNLIMITED && args_.size() > maxArgs))
    VINTREL_RAISE(WrongArgumentCount, this);
  buildSignature(paramDecl, memMgr);
}

void XQFunction::parseParamDecl(const char *paramDecl, XPath2MemoryManager *memMgr)
{
  for(const std::string &raw : splitItems(paramDecl)) {
    std::string item = collapse(raw);
    SequenceType::OccurrenceIndicator occ = SequenceType::EXACTLY_ONE;
    if(!item.empty()) {
      // The last character decides the occurrence and is then cut off: "string?" becomes "string"
      // with ZERO_OR_ONE, while "string" stays whole with EXACTLY_ONE.
      switch(item.back()) {
      case '*': occ = SequenceType::ZERO_TO_MANY; break;
      case '+': occ = SequenceType::ONE_TO_MANY; break;
      case '?': occ = SequenceType::ZERO_OR_ONE; break;
      default: break;
      }
      if(occ != SequenceType::EXACTLY_ONE) item.erase(item.size() - 1);
    }

    // The kind tests are compared literally after collapsing. Any other text is taken as the name
    // of a type in the XML Schema namespace, so "string" stands for xs:string.
    SequenceType *type;
    if(item == "node()")
      type = new(memMgr) SequenceType(new(memMgr) SequenceType::ItemType(SequenceType::ItemType::ANY_NODE_TEST), occ);
    else if(item == "element()")
      type = new(memMgr) SequenceType(new(memMgr) SequenceType::ItemType(SequenceType::ItemType::ELEMENT_TEST), occ);
    else if(item == "item()")
      type = new(memMgr) SequenceType(new(memMgr) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST), occ);
    else if(item == "function()")
      type = new(memMgr) SequenceType(new(memMgr) SequenceType::ItemType(0, 0), occ);
    else if(item == "empty()")
      type = new(memMgr) SequenceType();
    else
      type = new(memMgr) SequenceType(SchemaSymbols::fgURI_SCHEMAFORSCHEMA, pooled(item, memMgr), occ, memMgr);
    paramTypes_.push_back(type);
  }
}

// Builds the display form, with the optional parameters in brackets. For "string?,string" with one
// required argument of at most two, the first loop writes "string?" and the second adds the comma
// inside the bracket, giving "string? [,string]".
void XQFunction::buildSignature(const char *paramDecl, XPath2MemoryManager *memMgr)
{
  // With a fixed number of arguments nothing is optional, and the declaration is shown as written.
  if(minArgs_ == maxArgs_) {
    signature_ = pooled(paramDecl == 0 ? "" : paramDecl, memMgr);
    return;
  }
  std::vector<std::string> items = splitItems(paramDecl);
  std::string text;
  size_t i = 0;
  for(; i < items.size() && i < minArgs_; ++i) {
    if(i != 0) text += ',';
    text += items[i];
  }
  if(i < items.size()) {
    text += " [";
    for(; i < items.size(); ++i) {
      if(i != 0) text += ',';
      text += items[i];
    }
    text += ']';
  }
  if(maxArgs_ == UNLIMITED) text += ",...";
  signature_ = pooled(text, memMgr);
}

// Converts each argument to its parameter type and then resolves it. Conversion comes first so
// that whatever node it returns in place of the argument is resolved as well. Both steps may
// replace the node, so the result is stored back into the slot each time.
ASTNode *XQFunction::resolveArguments(StaticContext *context, bool, bool numericFunction)
{
  ExpressionDepth depth(this);
  // The index stops at the last declared type, which then serves all further arguments: two types
  // and four arguments use the types 0, 1, 1, 1. A function that accepts arguments must therefore
  // declare at least one type.
  size_t paramIndex = 0;
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
    *i = paramTypes_[paramIndex]->convertFunctionArg(*i, context, numericFunction, this);
    *i = (*i)->staticResolution(context);
    if(paramIndex + 1 < paramTypes_.size()) ++paramIndex;
  }
  return this;
}

// Merges the arguments' analyses into src_. It only adds, so a caller that needs a clean start
// clears src_ and sets its own properties beforehand.
ASTNode *XQFunction::calculateSRCForArguments(StaticContext *context, bool checkTimezone, bool)
{
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
    const StaticAnalysis &arg = (*i)->getStaticAnalysis();
    src_.add(arg);
    // An updating expression is refused as an argument of any function that types its arguments
    // here.
    if(arg.isUpdating())
      VINTREL_RAISE(UpdatingFunctionCallArgument, this);
    // A date or time without a timezone takes the implicit one, which makes the call depend on the
    // context.
    if(checkTimezone && (*i)->isDateOrTimeAndHasNoTimezone(context)) src_.implicitTimezoneUsed(true);
  }
  return this;
}

// Arguments are numbered from 1, so argument 1 is args_[0]. Each call asks the argument for a
// result anew; a caller that needs the value twice should keep it.
Result XQFunction::getParamNumber(size_t number, DynamicContext *context, int flags) const
{
  assert(number >= 1 && number <= getNumArgs());
  return args_[number - 1]->createResult(context, flags);
}

namespace {

// The lazy result of a function that answers one item: createItem, run on
// the first request.
class CreateItemResult : public SingleResult
{
public:
  explicit CreateItemResult(const XQFunction *func) : SingleResult(func), func_(func) {}

  virtual Item::Ptr getSingleResult(DynamicContext *context) const
  {
    // raiseFromCall ends in a throw, which is why nothing is returned after the handler.
    try {
      return func_->createItem(context);
    }
    catch(XQException &e) {
      func_->raiseFromCall(e);
    }
  }

private:
  const XQFunction *func_;
};

// A function that answers one item, called once per item of an input
// (the right-hand side of a path step) with that item as the focus: the
// items it answers, in order, the empty answers skipped. The input is
// read in the caller's focus, and the caller's focus is back in place
// between pulls.
class CreateItemStepResult : public ResultImpl
{
public:
  CreateItemStepResult(AdoptedResult parent, const XQFunction *func) : ResultImpl(func), parent_(parent), func_(func)
  {
  }

  virtual Item::Ptr next(DynamicContext *context)
  {
    // parent_ is cleared when the input runs out, so later calls keep answering null without
    // pulling from a finished input.
    if(parent_.isNull()) return 0;
    AutoContextInfoReset autoReset(context);
    for(;;) {
      Item::Ptr focus = parent_->next(context);
      if(focus.isNull()) {
        parent_ = Result(0);
        return 0;
      }
      // Counts the input items, including those with an empty answer: if the second of three
      // answers nothing, the third still sees position 3.
      ++position_;
      // The size is not known without reading the whole input. iterateResult picks this class only
      // when the function does not use it.
      context->setContextSize(0);
      context->setContextItem(focus);
      context->setContextPosition(position_);
      // Tested for every input item, because a long run of empty answers would otherwise loop here
      // without returning to the caller.
      context->testInterrupt();
      Item::Ptr item;
      try {
        item = func_->createItem(context);
      }
      catch(XQException &e) {
        func_->raiseFromCall(e);
      }
      // Must come before the loop turns, since the next parent_->next has to run in the caller's
      // focus and not in that of the item just handled.
      autoReset.resetContextInfo();
      if(item.notNull()) return item;
    }
  }

private:
  Result parent_;
  const XQFunction *func_;
  uint64_t position_ = 0;
};

} // namespace

// Nothing is computed yet: both results hold the function and call createItem or createSequence
// when they are read. oneItem_ selects the one without a sequence.
Result XQFunction::createResult(DynamicContext *context, int) const
{
  if(oneItem_) return new CreateItemResult(this);
  return new CreateSequenceResult(this, context);
}

Result XQFunction::iterateResult(AdoptedResult contextItems, DynamicContext *context) const
{
  // A function that uses the context size needs the whole input counted first, which the
  // item-by-item result cannot offer, so it takes the general route.
  if(oneItem_ && !src_.isContextSizeUsed()) return new CreateItemStepResult(contextItems, this);
  return ASTNodeImpl::iterateResult(contextItems, context);
}

// The default for a function that defines no sequence of its own: the empty sequence.
Sequence XQFunction::createSequence(DynamicContext *context, int) const
{
  return Sequence(context->getMemoryManager());
}

// Lets a function with oneItem_ set define createSequence alone. The whole sequence is computed,
// its first item is the answer and an empty sequence becomes null.
Item::Ptr XQFunction::createItem(DynamicContext *context) const
{
  Sequence all = createSequence(context, 0);
  return all.isEmpty() ? Item::Ptr() : all.first();
}

void XQFunction::raiseFromCall(XQException &e) const
{
  if(e.getXQueryLine() == 0) e.setXQueryPosition(this);
  throw XQException(e);
}


CreateSequenceResult::CreateSequenceResult(const XQFunction *func, DynamicContext *context)
  : LazySequenceResult(func, context), func_(func)
{
}

// Evaluates the function in one go; laziness here means only that the call waits for the first
// read.
void CreateSequenceResult::getResult(Sequence &toFill, DynamicContext *context) const
{
  try {
    toFill = func_->createSequence(context, 0);
  }
  catch(XQException &e) {
    func_->raiseFromCall(e);
  }
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQFunction::walkChildren(ASTWalker &walker)
{
  // A reference to the node's own vector, so that a replacement returned by the walker takes
  // effect in this call.
  VectorOfASTNode &args = getArguments();
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i) *i = walker.walk(*i);
}

// A built-in function is rebuilt through the context's function table, as
// the parser built it; fn:put keeps the base URI it captured and
// fn:codepoint-equal its collation.
ASTNode *XQFunction::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *uri = getFunctionURI(), *name = getFunctionName();
  ASTNode *result;
  // URI and name are compared as pointers, not as text. That suits nodes constructed with these
  // very arrays; a name with equal text at another address goes to the lookup below.
  if(uri == XQFunction::XMLChFunctionURI && name == FunctionPut::name)
    result = new(mm) FunctionPut(static_cast<const FunctionPut *>(this)->getBaseURI(), getArguments(), mm);
  else if(uri == XQFunction::XMLChFunctionURI && name == FunctionCodepointEqual::name)
    result = new(mm) FunctionCodepointEqual(static_cast<const FunctionCodepointEqual *>(this)->getCollation(),
                                             getArguments(), mm);
  else
    result = context->lookUpFunction(uri, name, getArguments());
  // The lookup may find nothing or give a node of another kind, so the type has to be tested
  // before the static_cast.
  if(result == 0 || result->getType() != ASTNode::FUNCTION) cannotCopy(this);
  XQFunction *copy = static_cast<XQFunction *>(result);
  // The new call was built over the same argument pointers as this one; finishCopy completes it.
  return finishCopy(copy, context);
}

// The order is fixed: the operands are released while args_ still lists them, then the vector's
// storage, and the node itself last, since its members may not be touched afterwards.
void XQFunction::release()
{
  releaseOperands();
  VectorOfASTNode &args = getArguments();
  // Swapping with an empty temporary gives the storage back to the allocator; clear() would keep
  // the capacity.
  VectorOfASTNode(args.get_allocator()).swap(args);
  releaseNode();
}
