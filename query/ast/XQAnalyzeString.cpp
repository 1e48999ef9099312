// XQAnalyzeString: resolution and typing of the instruction; the shared
// string analysis with its group store, and the instruction's pieces; the
// structural passes of the kind at the end.
#include "ast/XQAnalyzeString.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include <string>
#include <vector>

#include <xercesc/util/ParseException.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQFunctionConversion.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/RegexMatcher.hpp"
#include "items/RegexSupport.hpp"
#include "items/ATStringOrDerived.hpp"
#include "ast/ClosureResult.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

// The string value of the expression's first item; "" when it has none.
const XMLCh *firstString(const ASTNode *expr, DynamicContext *context)
{
  // Pulls one item and drops the stream, so later items are not evaluated.
  Item::Ptr item = expr->createResult(context, 0)->next(context);
  return item.isNull() ? xercesc::XMLUni::fgZeroLenString : item->asString(context);
}

} // namespace

// Leaves all operands null. Everything except the flags must be set before staticResolution(),
// which dereferences the others unchecked.
XQAnalyzeString::XQAnalyzeString(XPath2MemoryManager *memMgr)
  : ASTNodeImpl(ANALYZE_STRING, memMgr), expr_(0), regex_(0), flags_(0), match_(0), nonMatch_(0)
{
}

XQAnalyzeString::XQAnalyzeString(ASTNode *expr, ASTNode *regex, ASTNode *flags, ASTNode *match, ASTNode *nonMatch,
                                 XPath2MemoryManager *memMgr)
  : ASTNodeImpl(ANALYZE_STRING, memMgr), expr_(expr), regex_(regex), flags_(flags), match_(match),
    nonMatch_(nonMatch)
{
}

ASTNode *XQAnalyzeString::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The select must be exactly one string; conversion errors point here.
  SequenceType *stringType = new(mm) SequenceType(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                                  xercesc::SchemaSymbols::fgDT_STRING, SequenceType::EXACTLY_ONE, mm);
  stringType->setLocationInfo(this);
  // The select is resolved through its new wrapper, not separately. Each call adds a wrapper, so a
  // node should be resolved once.
  ASTNodeImpl *convert = new(mm) XQFunctionConversion(expr_, stringType, mm);
  convert->setLocationInfo(this);
  expr_ = convert->staticResolution(context);

  regex_ = regex_->staticResolution(context);
  if(flags_ != 0) flags_ = flags_->staticResolution(context);
  match_ = match_->staticResolution(context);
  nonMatch_ = nonMatch_->staticResolution(context);
  return this;
}

ASTNode *XQAnalyzeString::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.add(expr_->getStaticAnalysis());
  src_.add(regex_->getStaticAnalysis());
  if(flags_ != 0) src_.add(flags_->getStaticAnalysis());
  src_.add(match_->getStaticAnalysis());

  // A reference into src_, so the changes below write the node's own type directly.
  StaticType &type = src_.getStaticType();
  type = match_->getStaticAnalysis().getStaticType();
  src_.add(nonMatch_->getStaticAnalysis());
  type.typeConcat(nonMatch_->getStaticAnalysis().getStaticType());
  // Either branch may run for any piece, and the number of pieces is unknown until run time. An
  // empty input has no pieces at all, so the lower bound is 0 even if both branches yield an item
  // each time.
  type.multiply(0, StaticType::UNLIMITED);
  return this;
}

Result XQAnalyzeString::createResult(DynamicContext *, int) const
{
  return new XslAnalyzeStringResult(this);
}

// A null input_ means "not analysed yet". The vector adopts its Match objects, which keeps the
// pointers in pieces_ and currentMatch_ valid as long as this result lives.
AnalyzeStringResult::AnalyzeStringResult(const LocationInfo *location)
  : ResultImpl(location), input_(0), matches_(10, true), nextPiece_(0), currentMatch_(0), mm_(0)
{
}

AnalyzeStringResult::~AnalyzeStringResult()
{
}

// Runs from the first next(), not the constructor, since the getters are virtual and evaluate
// expressions. It checks the flags, collects all matches, then cuts the input into matched and
// unmatched pieces in input order. getInput() must not answer null, as that would read as "not
// analysed".
void AnalyzeStringResult::analyse(DynamicContext *context, const ErrorSite &site)
{
  const XMLCh *input = getInput(context);
  const XMLCh *pattern = getPattern(context);
  const XMLCh *flags = getFlags(context);

  // Repeated letters pass, so "ii" is accepted, while any other letter is an error.
  for(const XMLCh *f = flags; *f != 0; ++f)
    if(*f != u'i' && *f != u'm' && *f != u's' && *f != u'x')
      raiseError(VintrelError::AnalyzeStringFlagsInvalid, site, this);

  // Kept in a member because getGroup() allocates its substrings later without a context.
  mm_ = context->getMemoryManager();
  std::u16string options(flags);
  // Added after the flag check, so an H in the caller's own flags is still refused.
  options += u'H';
  const unsigned int length = XPath2Utils::uintStrlen(input);

  // Stands outside the try block, so what it raises is not reworded by the handlers below.
  RegexSupport::refuseLargeRepeats(pattern, this);
  try {
    // A bad surrogate in the pattern is an invalid pattern like any other.
    RegexSupport::guardSurrogates([&]() {
      RegexMatcher regex(pattern, options.c_str(), mm_, this, context->getRegexStepLimit());
      // Refused on the pattern alone, whatever the input holds.
      if(regex.matches(xercesc::XMLUni::fgZeroLenString))
        raiseError(VintrelError::AnalyzeStringMatchesZeroLength, site, this);
      // Checked once the matcher is built, so a pattern the matcher rejects is reported as invalid
      // first.
      if(RegexSupport::refersToOpenGroup(pattern))
        raiseError(VintrelError::AnalyzeStringRefersToOpenGroup, site, this);
      regex.allMatches(input, 0, length, &matches_);
    });
  }
  catch(const xercesc::ParseException &e) {
    // This handler and the next must precede the one for XMLException, their base class, which
    // would otherwise take these cases.
    std::u16string reason(u"Invalid regular expression: ");
    reason += e.getMessage();
    raiseError(VintrelError::AnalyzeStringPatternInvalid, reason.c_str(), site, this);
  }
  catch(const xercesc::RuntimeException &e) {
    // The library may itself object to a pattern that matches the empty string; this gives the
    // same error as the explicit check above.
    if(e.getCode() == xercesc::XMLExcepts::Regex_RepPatMatchesZeroString)
      raiseError(VintrelError::AnalyzeStringMatchesZeroLength, site, this);
    raiseXercesError(VintrelError::ASTMessage, e, site, this);
  }
  catch(const xercesc::XMLException &e) {
    // Other library failures (a reference to a group the pattern lacks,
    // for one) are reported in the library's words too.
    raiseXercesError(VintrelError::ASTMessage, e, site, this);
  }

  // For "a1b22" and [0-9]+ the matches are 1..2 and 3..5, giving "a", "1", "b", "22"; pos ends at
  // 5, the length, so no tail is added. A null Match marks an unmatched piece.
  unsigned int pos = 0;
  for(XMLSize_t i = 0; i < matches_.size(); ++i) {
    const xercesc::Match *m = matches_.elementAt(i);
    const unsigned int start = static_cast<unsigned int>(m->getStartPos(0));
    const unsigned int end = static_cast<unsigned int>(m->getEndPos(0));
    // Adjacent matches leave no gap, and no empty piece is made for them.
    if(pos < start) pieces_.push_back(std::make_pair(XPath2Utils::subString(input, pos, start - pos, mm_),
                                                     static_cast<const xercesc::Match *>(0)));
    pieces_.push_back(std::make_pair(XPath2Utils::subString(input, start, end - start, mm_), m));
    pos = end;
  }
  // With no match at all, this makes the whole input one unmatched piece.
  if(pos < length)
    pieces_.push_back(std::make_pair(XPath2Utils::subString(input, pos, length - pos, mm_),
                                     static_cast<const xercesc::Match *>(0)));
  // Set last: a failed analysis is not taken for a finished one.
  input_ = input;
}

Item::Ptr AnalyzeStringResult::next(DynamicContext *context)
{
  if(input_ == 0) analyse(context, VINTREL_SITE);

  // While the current branch is pulled, this result is the context's group store, so group lookups
  // in the branch reach getGroup().
  AutoRegexGroupStoreReset storeReset(context, this);
  while(true) {
    // Before the first piece and after the last, current_ is an empty Result; the loop relies on
    // it yielding no item.
    Item::Ptr item = current_->next(context);
    if(item.notNull()) return item;

    context->testInterrupt();
    storeReset.reset();
    if(nextPiece_ == pieces_.size()) {
      // Drops the last branch's stream and its match. nextPiece_ stays at the end, so further
      // calls answer null again.
      current_ = Result(0);
      currentMatch_ = 0;
      return 0;
    }
    const std::pair<const XMLCh *, const xercesc::Match *> &piece = pieces_[nextPiece_++];
    // Set before the branch is created, which may already ask for groups; for an unmatched piece
    // it is null and getGroup() answers null.
    currentMatch_ = piece.second;
    context->setRegexGroupStore(this);
    // nextPiece_ has already moved on, so it serves as the 1-based position: the first of four
    // pieces gets position 1 and count 4.
    current_ = getMatchResult(piece.first, nextPiece_, pieces_.size(), currentMatch_ != 0, context);
  }
}

const XMLCh *AnalyzeStringResult::getGroup(int index) const
{
  if(currentMatch_ == 0 || index < 0 || index >= currentMatch_->getNoGroups()) return 0;
  // Positions count from the start of the whole input, not the piece. With (a)|(b) on "ab", the
  // second match is 1..2 while group 1 may still hold 0..1; its start lies before 1, so the answer
  // is null.
  const int start = currentMatch_->getStartPos(index);
  const int end = currentMatch_->getEndPos(index);
  // A group outside the matching alternative has no positions, or, after
  // an earlier match, still those it had there: the library starts each
  // match from a copy of the one before. Positions outside this match are
  // such leftovers.
  if(start < 0 || end < start || start < currentMatch_->getStartPos(0) || end > currentMatch_->getEndPos(0))
    return 0;
  // A group that matched nothing but took part has equal start and end, and gives "" rather than
  // null.
  return XPath2Utils::subString(input_, static_cast<unsigned int>(start), static_cast<unsigned int>(end - start),
                                mm_);
}

XslAnalyzeStringResult::XslAnalyzeStringResult(const XQAnalyzeString *ast) : AnalyzeStringResult(ast), ast_(ast)
{
}

const XMLCh *XslAnalyzeStringResult::getInput(DynamicContext *context)
{
  return firstString(ast_->getExpression(), context);
}

const XMLCh *XslAnalyzeStringResult::getPattern(DynamicContext *context)
{
  return firstString(ast_->getRegex(), context);
}

const XMLCh *XslAnalyzeStringResult::getFlags(DynamicContext *context)
{
  if(ast_->getFlags() == 0) return xercesc::XMLUni::fgZeroLenString;
  return firstString(ast_->getFlags(), context);
}

Result XslAnalyzeStringResult::getMatchResult(const XMLCh *piece, uint64_t position, uint64_t count, bool isMatch,
                                              DynamicContext *context)
{
  // The piece becomes the context item for the branch. This focus ends when the method returns,
  // but next() pulls the branch later, so the closure has to be created while the focus is in
  // place.
  AutoContextInfoReset focus(context, context->getItemFactory()->createString(piece, context), position, count);
  return ClosureResult::create(isMatch ? ast_->getMatch() : ast_->getNonMatch(), context);
}

// ------------------------------------------------------- structural passes

void XQAnalyzeString::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
  setRegex(walker.walk(getRegex()));
  // Absent flags stay null and are not offered to the walker.
  if(getFlags() != 0) setFlags(walker.walk(getFlags()));
  setMatch(walker.walk(getMatch()));
  setNonMatch(walker.walk(getNonMatch()));
}

ASTNode *XQAnalyzeString::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The new node starts out with this node's operand pointers, null flags included; finishCopy()
  // completes it.
  XQAnalyzeString *result = new(mm) XQAnalyzeString(getExpression(), getRegex(), getFlags(),
                                                     getMatch(), getNonMatch(), mm);
  return finishCopy(result, context);
}
