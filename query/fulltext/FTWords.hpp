// FTWords: the leaf of a selection tree, an expression yielding search
// strings and how they combine: "any" (any string as a phrase), "any word",
// "all" (every string as a phrase), "all words" and "phrase" (all words of
// all strings as one phrase). Optimisation evaluates the strings, splits
// them with the tokenizer and builds FTWord searches under FTOr and FTAnd; a
// phrase is its words ordered and exactly 0 words apart.
#ifndef VINTREL_FULLTEXT_FTWORDS_HPP
#define VINTREL_FULLTEXT_FTWORDS_HPP

#include "fulltext/FTSelection.hpp"
#include "runtime/Result.hpp"

class FTWords : public FTSelection
{
public:
  enum FTAnyallOption { ANY = 0, ANY_WORD = 1, ALL = 2, ALL_WORDS = 3, PHRASE = 4 };

  FTWords(ASTNode *expr, FTAnyallOption option, XPath2MemoryManager *mm);

  const ASTNode *getExpr() const { return expr_; }
  FTAnyallOption getOption() const { return option_; }
  void walkExpressions(const std::function<void(ASTNode *)> &visit) const override { visit(expr_); }

  // Makes the expression yield atomised strings (err:XPTY0004 otherwise).
  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  // At compile time a words expression that is not constant stays as it is.
  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  // Never reached: words are expanded before execution.
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  FTSelection *optimizeAnyWord(Result strings, FTContext *ftcontext) const;
  FTSelection *optimizeAllWords(Result strings, FTContext *ftcontext) const;
  FTSelection *optimizePhrase(Result strings, FTContext *ftcontext) const;
  FTSelection *optimizeAny(Result strings, FTContext *ftcontext) const;
  FTSelection *optimizeAll(Result strings, FTContext *ftcontext) const;
  // Each string a phrase of its own, under a new List.
  template <class List>
  FTSelection *optimizePhrases(Result &strings, FTContext *ftcontext) const;

  ASTNode *expr_;
  FTAnyallOption option_;
};

#endif
