// FTWords: resolution of the words expression and its expansion into word
// searches.
#include "fulltext/FTWords.hpp"

#include <cassert>

#include "ast/ASTNode.hpp"
#include "context/DynamicContext.hpp"
#include "fulltext/FTDistance.hpp"
#include "fulltext/FTLogical.hpp"
#include "fulltext/FTPositional.hpp"
#include "fulltext/FTSupport.hpp"
#include "fulltext/FTWord.hpp"
#include "fulltext/Tokenizer.hpp"
#include "runtime/Sequence.hpp"

namespace {

// One FTWord per token of every string, appended to `list`.
void addWords(FTListSelection *list, Result &strings, FTContext *ftcontext, const LocationInfo *location)
{
  DynamicContext *context = ftcontext->context;
  XPath2MemoryManager *mm = context->getMemoryManager();
  for(Item::Ptr item = strings->next(context); item.notNull(); item = strings->next(context)) {
    TokenStream::Ptr tokens = ftcontext->tokenizer->tokenize(item->asString(context), mm);
    for(TokenInfo::Ptr token = tokens->next(); token.notNull(); token = tokens->next()) {
      // FTWord borrows the token's text and does not keep the token, so the text must outlive the
      // selection tree.
      FTSelection *word = new(mm) FTWord(token->getWord(), mm);
      word->setLocationInfo(location);
      list->addArg(word);
    }
  }
}

// List must be constructible from a memory manager alone and offer addArg(); FTOr and FTAnd are
// the two used here.
template <class List>
List *newList(FTContext *ftcontext, const LocationInfo *location)
{
  XPath2MemoryManager *mm = selectionMemory(ftcontext);
  List *list = new(mm) List(mm);
  list->setLocationInfo(location);
  return list;
}

} // namespace

FTWords::FTWords(ASTNode *expr, FTAnyallOption option, XPath2MemoryManager *mm)
  : FTSelection(WORDS, mm), expr_(expr), option_(option)
{
}

FTSelection *FTWords::staticResolution(StaticContext *context)
{
  // ZERO_TO_MANY admits an empty sequence, which later yields a list with no entries.
  SequenceType *strings = ftsupport::schemaType(u"string", SequenceType::ZERO_TO_MANY, this, context);
  expr_ = ftsupport::resolveTreated(expr_, strings, this, context);
  return this;
}

FTSelection *FTWords::staticTyping(StaticContext *context, StaticTyper *styper)
{
  src_.clear();
  expr_ = expr_->staticTyping(context, styper);
  src_.add(expr_->getStaticAnalysis());
  return this;
}

FTSelection *FTWords::optimize(FTContext *ftcontext, bool execute) const
{
  // Before execution the value of a non-constant expression is not available, so the node waits
  // unchanged. It must be optimised again with execute true before the tree is run, since
  // execute() here asserts.
  if(!execute && !expr_->isConstant()) return const_cast<FTWords *>(this);

  Result strings = expr_->createResult(ftcontext->context, 0);
  FTSelection *result = 0;
  switch(option_) {
  case ANY_WORD: result = optimizeAnyWord(strings, ftcontext); break;
  case ALL_WORDS: result = optimizeAllWords(strings, ftcontext); break;
  case PHRASE: result = optimizePhrase(strings, ftcontext); break;
  case ANY: result = optimizeAny(strings, ftcontext); break;
  case ALL: result = optimizeAll(strings, ftcontext); break;
  default: assert(false && "words option outside its enumeration"); return const_cast<FTWords *>(this);
  }
  // The new tree is optimised in turn, so the simplifications of its nodes apply: when a phrase's
  // word list comes down to one FTWord, the order node drops out. A null answer passes through,
  // meaning that nothing can match.
  return result->optimize(ftcontext, execute);
}

AllMatches::Ptr FTWords::execute(FTContext *) const
{
  assert(false && "words are expanded before execution");
  return AllMatches::Ptr();
}

FTSelection *FTWords::optimizeAnyWord(Result strings, FTContext *ftcontext) const
{
  FTOr *result = newList<FTOr>(ftcontext, this);
  // String boundaries are lost here: if the strings "a b" and "c" split at the space, one list
  // holds a, b and c as equal alternatives.
  addWords(result, strings, ftcontext, this);
  return result;
}

FTSelection *FTWords::optimizeAllWords(Result strings, FTContext *ftcontext) const
{
  FTAnd *result = newList<FTAnd>(ftcontext, this);
  addWords(result, strings, ftcontext, this);
  return result;
}

FTSelection *FTWords::optimizePhrase(Result strings, FTContext *ftcontext) const
{
  XPath2MemoryManager *mm = selectionMemory(ftcontext);
  // The distance alone cannot make a phrase: tokenDistance is symmetric, so 0 words between holds
  // for "b a" as well as for "a b". The order node rules out the reversed text.
  FTSelection *ordered = new(mm) FTOrder(optimizeAllWords(strings, ftcontext), mm);
  ordered->setLocationInfo(this);
  FTSelection *adjacent = new(mm) FTDistanceLiteral(ordered, FTRange::EXACTLY, 0, 0, FTOption::WORDS, mm);
  adjacent->setLocationInfo(this);
  return adjacent;
}

template <class List>
FTSelection *FTWords::optimizePhrases(Result &strings, FTContext *ftcontext) const
{
  List *list = newList<List>(ftcontext, this);
  DynamicContext *context = ftcontext->context;
  // Each item is wrapped in a sequence of its own, so optimizePhrase drains one string at a time:
  // "a b" and "c" give two phrases, where the PHRASE option would build a single one over all
  // three words.
  for(Item::Ptr item = strings->next(context); item.notNull(); item = strings->next(context))
    list->addArg(optimizePhrase(Result(Sequence(item)), ftcontext));
  return list;
}

FTSelection *FTWords::optimizeAny(Result strings, FTContext *ftcontext) const
{
  return optimizePhrases<FTOr>(strings, ftcontext);
}

FTSelection *FTWords::optimizeAll(Result strings, FTContext *ftcontext) const
{
  return optimizePhrases<FTAnd>(strings, ftcontext);
}
