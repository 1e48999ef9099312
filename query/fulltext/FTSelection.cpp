// FTSelection and FTOption: the base of selection nodes, the unit numbers
// and distances of tokens, and the shared helpers of the selection classes.
#include "fulltext/FTSelection.hpp"

#include <cstdlib>

#include "ast/ASTNode.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "fulltext/FTSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

FTSelection::FTSelection(Type type, XPath2MemoryManager *mm) : src_(mm), type_(type), memMgr_(mm)
{
}

XPath2MemoryManager *selectionMemory(const FTContext *ftcontext)
{
  return ftcontext->context->getMemoryManager();
}

unsigned int FTOption::tokenUnit(const TokenInfo::Ptr &token, FTUnit unit)
{
  switch(unit) {
  case WORDS: return token->getPosition();
  case SENTENCES: return token->getSentence();
  case PARAGRAPHS: return token->getParagraph();
  }
  return 0;
}

unsigned int FTOption::tokenDistance(const TokenInfo::Ptr &a, const TokenInfo::Ptr &b, FTUnit unit)
{
  if(unit != WORDS && unit != SENTENCES && unit != PARAGRAPHS) return 0;
  // Widening to 64 bits keeps the subtraction from wrapping whichever token comes first. Words at
  // positions 3 and 7 differ by 4 and have 3 words between them; neighbours at 3 and 4 give 0.
  const int64_t x = tokenUnit(a, unit), y = tokenUnit(b, unit);
  const uint32_t diff = static_cast<uint32_t>(x > y ? x - y : y - x);
  // Words: the words strictly between; one position twice wraps to 2^32 - 1.
  return unit == WORDS ? diff - 1u : diff;
}

FTSelection *FTOption::staticResolution(StaticContext *context)
{
  // Resolution may answer a different node, so the result must replace arg_; the option itself
  // stays in place.
  arg_ = arg_->staticResolution(context);
  return this;
}

FTSelection *FTOption::staticTyping(StaticContext *context, StaticTyper *styper)
{
  // Cleared first so that typing the node again does not pile up analyses. The argument's analysis
  // is read after arg_ is replaced, from the node that stays in the tree.
  src_.clear();
  arg_ = arg_->staticTyping(context, styper);
  src_.add(arg_->getStaticAnalysis());
  return this;
}

namespace ftsupport {

SequenceType *schemaType(const XMLCh *typeName, SequenceType::OccurrenceIndicator occurrence,
                         const LocationInfo *location, StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  SequenceType *type =
    new(mm) SequenceType(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, typeName, occurrence, mm);
  type->setLocationInfo(location);
  return type;
}

ASTNode *resolveTreated(ASTNode *expr, SequenceType *type, const LocationInfo *location, StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Atomising goes inside the treat, so the type check sees atomic values rather than nodes.
  // Resolution may answer another node than the treat built here, so callers must store the
  // result, as FTWords does.
  XQAtomize *atomize = new(mm) XQAtomize(expr, mm);
  atomize->setLocationInfo(location);
  XQTreatAs *treat = new(mm) XQTreatAs(atomize, type, mm);
  treat->setLocationInfo(location);
  return treat->staticResolution(context);
}

int64_t integerValue(const ASTNode *expr, FTContext *ftcontext)
{
  DynamicContext *context = ftcontext->context;
  Result result = expr->createResult(context, 0);
  Item::Ptr item = result->next(context);
  // The treat check has made it one xs:integer: an optional sign and digits.
  const XMLCh *text = item->asString(context);
  bool negative = false;
  if(*text == u'-' || *text == u'+') negative = *text++ == u'-';
  uint64_t magnitude = 0;
  // A negative value may reach a magnitude of 2^63, one more than the largest positive value.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for(; *text >= u'0' && *text <= u'9'; ++text) {
    const unsigned digit = *text - u'0';
    // Testing before multiplying keeps the magnitude within the limit. For a positive value at
    // 922337203685477580, digit 7 still fits and gives INT64_MAX, while digit 8 lowers the
    // quotient to 922337203685477579 and saturates.
    if(magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of 2^63 has no positive int64_t to negate, so INT64_MIN is answered directly.
  if(negative) return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
  return int64_t(magnitude);
}

unsigned int saturate(int64_t value)
{
  if(value < 0) return 0;
  if(value > int64_t(UINT32_MAX)) return UINT32_MAX;
  return static_cast<unsigned int>(value);
}

} // namespace ftsupport

Match::Ptr ftsupport::FilterMatches::next(DynamicContext *context)
{
  // A null from filter() only moves the loop to the next candidate; a null from the argument is
  // what ends the stream.
  while(arg_.notNull()) {
    Match::Ptr candidate = arg_->next(context);
    if(candidate.isNull()) {
      arg_ = 0;
      break;
    }
    Match::Ptr result = filter(candidate);
    if(result.notNull()) return result;
  }
  return Match::Ptr();
}
