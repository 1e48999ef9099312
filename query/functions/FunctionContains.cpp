// FunctionContains: fn:contains.
#include "ast/FunctionContains.hpp"

#include <xercesc/util/XMLString.hpp>

#include "ast/XQAtomize.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQPromoteAnyURI.hpp"
#include "ast/XQPromoteNumeric.hpp"
#include "ast/XQPromoteUntyped.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/FastXDMSoleNode.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "ast/FunctionString.hpp"
#include "functions/FunctionSupport.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

const XMLCh FunctionContains::name[] = u"contains";
const unsigned int FunctionContains::minArgs = 2;
const unsigned int FunctionContains::maxArgs = 3;

FunctionContains::FunctionContains(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string?,string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  answersOneItem();
}

inline const XMLCh *FunctionContains::typedSearch() const
{
  return args_[1] == searchLiteral_ ? searchValue_ : 0;
}

inline unsigned int FunctionContains::searchLength(const XMLCh *search) const
{
  return search == searchValue_ && args_[1] == searchLiteral_ ? searchValueLength_ : XPath2Utils::uintStrlen(search);
}

namespace {

// The links of a subject's plan as they are found.
struct Links
{
  FunctionContains::SubjectLink *links;
  unsigned int count;

  void add(const ASTNode *node, ASTNode::whichType kind)
  {
    if(links != 0 && count < FunctionContains::MAX_SUBJECT_LINKS) links[count] = {node, kind};
    ++count;
  }
};

// The argument of `function`'s first parameter without the conversions
// that parameter made of it, in the order it made them: the type check
// (the parameter's own, not a treat expression of the query), the
// promotions and the atomization; `atomized` tells whether the last was
// among them. Each wrapper taken off goes to `links`.
const ASTNode *unconverted(const XQFunction *function, const ASTNode *arg, bool &atomized, Links &links)
{
  atomized = false;
  // The kind is asked again only after an unwrapping.
  ASTNode::whichType kind = arg->getType();
  if(kind == ASTNode::TREAT_AS &&
     static_cast<const XQTreatAs *>(arg)->getSequenceType() == function->getParamTypes()[0]) {
    links.add(arg, kind);
    arg = static_cast<const XQTreatAs *>(arg)->getExpression();
    kind = arg->getType();
  }
  if(kind == ASTNode::PROMOTE_ANY_URI) {
    links.add(arg, kind);
    arg = static_cast<const XQPromoteAnyURI *>(arg)->getExpression();
    kind = arg->getType();
  }
  if(kind == ASTNode::PROMOTE_NUMERIC) {
    links.add(arg, kind);
    arg = static_cast<const XQPromoteNumeric *>(arg)->getExpression();
    kind = arg->getType();
  }
  if(kind == ASTNode::PROMOTE_UNTYPED) {
    links.add(arg, kind);
    arg = static_cast<const XQPromoteUntyped *>(arg)->getExpression();
    kind = arg->getType();
  }
  if(kind == ASTNode::ATOMIZE) {
    links.add(arg, kind);
    arg = static_cast<const XQAtomize *>(arg)->getExpression();
    atomized = true;
  }
  return arg;
}

// The child a link was found through, as the tree has it now; null where
// the node has no such child any more.
const ASTNode *linkChild(const FunctionContains::SubjectLink &link)
{
  switch(link.kind) {
  case ASTNode::TREAT_AS: return static_cast<const XQTreatAs *>(link.node)->getExpression();
  case ASTNode::PROMOTE_ANY_URI: return static_cast<const XQPromoteAnyURI *>(link.node)->getExpression();
  case ASTNode::PROMOTE_NUMERIC: return static_cast<const XQPromoteNumeric *>(link.node)->getExpression();
  case ASTNode::PROMOTE_UNTYPED: return static_cast<const XQPromoteUntyped *>(link.node)->getExpression();
  case ASTNode::ATOMIZE: return static_cast<const XQAtomize *>(link.node)->getExpression();
  default: {
    const XQFunction *function = static_cast<const XQFunction *>(link.node);
    return function->getNumArgs() == 1 ? function->getArguments()[0] : 0;
  }
  }
}

bool givesOnlyNodes(const ASTNode *expr)
{
  return !expr->getStaticAnalysis().getStaticType().containsType(StaticType::ANY_ATOMIC_TYPE |
                                                                   StaticType::FUNCTION_TYPE);
}

// The expression that may be the subject, whose one node's string value
// is searched: the subject atomized from nodes, or fn:string of nodes,
// once it gives only nodes. Null for any other; `end` is where the
// unwrapping stopped either way.
const ASTNode *subjectCandidate(const XQFunction *contains, bool &atomized, Links &links, const ASTNode *&end)
{
  const ASTNode *expr = unconverted(contains, contains->getArguments()[0], atomized, links);
  end = expr;
  if(atomized) return expr;
  // Only FunctionString is made with its own name array: a comparison of
  // addresses, not a cast per call.
  const FunctionString *string =
    expr->getType() == ASTNode::FUNCTION &&
        static_cast<const XQFunction *>(expr)->getFunctionName() == FunctionString::name
      ? static_cast<const FunctionString *>(expr)
      : 0;
  if(string == 0 || string->getNumArgs() != 1) return 0;
  links.add(string, ASTNode::FUNCTION);
  bool again;
  expr = unconverted(string, string->getArguments()[0], again, links);
  end = expr;
  // fn:string's item()? does not atomize.
  return again ? 0 : expr;
}

// The string of an argument's item (the empty string for none). The
// caller holds the item while it reads the string: a string may be the
// text of a node that only the item keeps.
const XMLCh *heldString(const Item::Ptr &item, DynamicContext *context)
{
  return item.isNull() ? u"" : item->asString(context);
}

// searchString's way for a search that is not the literal typing found.
const XMLCh *untypedSearchString(const FunctionContains *contains, Item::Ptr &holder, DynamicContext *context)
{
  const ASTNode *arg = contains->getArguments()[1];
  if(arg->getType() == ASTNode::LITERAL) {
    const XQLiteral *literal = static_cast<const XQLiteral *>(arg);
    if(literal->getPrimitiveType() == AnyAtomicType::STRING) return literal->getValue();
  }
  holder = firstItem(contains, 2, context);
  return heldString(holder, context);
}

// The search string: a string literal's own text, read without an item,
// or argument 2's string, which `holder` keeps.
inline const XMLCh *searchString(const FunctionContains *contains, Item::Ptr &holder, DynamicContext *context)
{
  const XMLCh *typed = contains->typedSearch();
  return typed != 0 ? typed : untypedSearchString(contains, holder, context);
}

Item::Ptr booleanItem(bool value, DynamicContext *context)
{
  return context->getItemFactory()->createBoolean(value, context);
}

// An answer of the node searches: found, not found, or declined (the
// general path must answer).
enum Answer { DECLINED = -1, ABSENT = 0, FOUND = 1 };

Answer answerOf(FastXDMTextSearch search)
{
  return search == FASTXDM_TEXT_DECLINED ? DECLINED : search == FASTXDM_TEXT_FOUND ? FOUND : ABSENT;
}

// The answer for the one node (or none) of a subject that subjectExpression
// found; declined where the node's model declines the search of a typed
// value.
inline __attribute__((always_inline)) Answer nodeContains(const FunctionContains *contains, const Item::Ptr &node,
                                                          bool atomized, DynamicContext *context)
{
  Item::Ptr searchItem;
  const XMLCh *search = searchString(contains, searchItem, context);
  if(*search == 0) return FOUND;
  if(node.isNull()) return ABSENT;
  Answer found = answerOf(fastxdmSearchStringValue(static_cast<const Node *>(node.get()), search,
                                                   contains->searchLength(search), atomized));
  if(found != DECLINED || atomized) return found;
  const XMLCh *value = FunctionString::string(node, context);
  return *value != 0 && xercesc::XMLString::patternMatch(value, search) >= 0 ? FOUND : ABSENT;
}

// The answer for a subject that is a walk of child steps from a variable
// bound to one FastXDM node: the walk stops at a second node, and a
// record's string value is searched where it is, without a result or
// nodes. Declined where the walk is of another kind, reaches several nodes
// (the general path's type error) or the node's model declines the search.
Answer walkContains(const FunctionContains *contains, const XQNav *path, bool atomized, DynamicContext *context)
{
  FastXDMSoleNode sole;
  if(path->visitFromSoleItem(sole, context) < 0 || sole.reached() > 1) return DECLINED;
  // An attribute is searched through its item, as the general path does.
  if(sole.reached() == 1 && sole.record() == 0) return nodeContains(contains, sole.item(), atomized, context);
  Item::Ptr searchItem;
  const XMLCh *search = searchString(contains, searchItem, context);
  if(*search == 0) return FOUND;
  if(sole.reached() == 0) return ABSENT;
  return answerOf(fastxdmSearchRecordStringValue(sole.document(), sole.record(), search,
                                                 contains->searchLength(search), atomized));
}

} // namespace

ASTNode *FunctionContains::staticTypingImpl(StaticContext *context)
{
  ASTNode *result = ConstantFoldingFunction::staticTypingImpl(context);
  subjectLinkCount_ = 0;
  subjectEnd_ = 0;
  searchLiteral_ = 0;
  searchValue_ = 0;
  if(result == this && getNumArgs() == 2) {
    const ASTNode *search = args_[1];
    if(search->getType() == ASTNode::LITERAL &&
       static_cast<const XQLiteral *>(search)->getPrimitiveType() == AnyAtomicType::STRING) {
      searchLiteral_ = search;
      searchValue_ = static_cast<const XQLiteral *>(search)->getValue();
      searchValueLength_ = XPath2Utils::uintStrlen(searchValue_);
    }
    Links links = {subjectLinks_, 0};
    const ASTNode *candidate = subjectCandidate(this, subjectAtomized_, links, subjectEnd_);
    subjectAccepted_ = candidate != 0;
    // A chain longer than the plan holds is worked out on every call.
    if(links.count > MAX_SUBJECT_LINKS) subjectEnd_ = 0;
    else subjectLinkCount_ = links.count;
  }
  return result;
}

const ASTNode *FunctionContains::subjectExpression(bool &atomized) const
{
  // The plan holds while each link still leads to the next and the last
  // to where the unwrapping stopped.
  bool planned = subjectEnd_ != 0;
  const ASTNode *next = args_[0];
  for(unsigned int k = 0; planned && k < subjectLinkCount_; ++k) {
    planned = subjectLinks_[k].node == next;
    next = planned ? linkChild(subjectLinks_[k]) : 0;
  }
  const ASTNode *candidate;
  if(planned && next == subjectEnd_) {
    atomized = subjectAtomized_;
    candidate = subjectAccepted_ ? subjectEnd_ : 0;
  }
  else {
    Links links = {0, 0};
    const ASTNode *end;
    candidate = subjectCandidate(this, atomized, links, end);
  }
  return candidate != 0 && givesOnlyNodes(candidate) ? candidate : 0;
}

Sequence FunctionContains::createSequence(DynamicContext *context, int) const
{
  return Sequence(createItem(context), context->getMemoryManager());
}

Item::Ptr FunctionContains::createItem(DynamicContext *context) const
{
  return booleanItem(answer(context), context);
}

bool FunctionContains::isTrue(DynamicContext *context) const
{
  try {
    return answer(context);
  }
  catch(XQException &e) {
    raiseFromCall(e);
  }
}

bool FunctionContains::answer(DynamicContext *context) const
{
  if(getNumArgs() == 2) {
    // A node's string value is searched in the node's own texts when its
    // model can, without building the value.
    bool atomized;
    const ASTNode *subject = subjectExpression(atomized);
    if(subject != 0) {
      // The context item is read without a result; without one, the
      // result raises the error.
      bool declined = false;
      if(subject->getType() == ASTNode::NAV) {
        Answer found = walkContains(this, static_cast<const XQNav *>(subject), atomized, context);
        if(found != DECLINED) return found == FOUND;
      }
      else if(subject->getType() == ASTNode::CONTEXT_ITEM) {
        const Item::Ptr item = context->getContextItem();
        if(item.notNull()) {
          Answer found = nodeContains(this, item, atomized, context);
          if(found != DECLINED) return found == FOUND;
          declined = true;
        }
      }
      if(!declined) {
        Result nodes = subject->createResult(context);
        const Item::Ptr node = nodes->next(context);
        // Several nodes are the general path's type error.
        if(node.isNull() || nodes->next(context).isNull()) {
          Answer found = nodeContains(this, node, atomized, context);
          if(found != DECLINED) return found == FOUND;
        }
      }
    }
  }
  Item::Ptr subjectItem = firstItem(this, 1, context), searchItem;
  const XMLCh *subject = heldString(subjectItem, context), *search = searchString(this, searchItem, context);
  // A named collation is looked up and checked, but takes no part in the
  // match. Without one the match is by code point, a collation every
  // context has, so it is not looked up on each call.
  if(getNumArgs() > 2 && collationArg(this, 3, context, VINTREL_SITE, VintrelError::InvalidCollationURI) == 0)
    VINTREL_RAISE(CollationUnavailable, this);
  return *search == 0 || (*subject != 0 && xercesc::XMLString::patternMatch(subject, search) >= 0);
}
