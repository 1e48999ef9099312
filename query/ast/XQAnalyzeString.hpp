// XQAnalyzeString: the xsl:analyze-string instruction. It cuts a string
// into the substrings a regular expression matches and those between them,
// evaluates the matching body for each match and the non-matching body for
// each other substring (each substring being the context item), and yields
// the bodies' results in string order.
//
// AnalyzeStringResult does the cutting and the lazy iteration for every
// user of string analysis; a subclass supplies the input, the pattern, the
// flags and the evaluation of one piece. While a piece's result is pulled,
// the result is the dynamic context's regex group store, where regex-group
// reads the groups of the current match.
#ifndef VINTREL_AST_XQANALYZESTRING_HPP
#define VINTREL_AST_XQANALYZESTRING_HPP

#include <cstdint>
#include <utility>
#include <vector>

#include <xercesc/util/RefVectorOf.hpp>
#include <xercesc/util/regx/Match.hpp>

#include "ast/ASTNodeImpl.hpp"
#include "context/RegexGroupStore.hpp"
#include "runtime/ResultImpl.hpp"

struct ErrorSite;

class XQAnalyzeString : public ASTNodeImpl
{
public:
  XQAnalyzeString(XPath2MemoryManager *memMgr);
  // Adopts the five children; `flags` may be null, an absent body is an
  // empty sequence.
  XQAnalyzeString(ASTNode *expr, ASTNode *regex, ASTNode *flags, ASTNode *match, ASTNode *nonMatch,
                  XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  ASTNode *getRegex() const { return regex_; }
  void setRegex(ASTNode *regex) { regex_ = regex; }
  ASTNode *getFlags() const { return flags_; }
  void setFlags(ASTNode *flags) { flags_ = flags; }
  ASTNode *getMatch() const { return match_; }
  void setMatch(ASTNode *match) { match_ = match; }
  ASTNode *getNonMatch() const { return nonMatch_; }
  void setNonMatch(ASTNode *nonMatch) { nonMatch_ = nonMatch; }

private:
  ASTNode *expr_;
  ASTNode *regex_;
  ASTNode *flags_;
  ASTNode *match_;
  ASTNode *nonMatch_;
};

class AnalyzeStringResult : public ResultImpl, public RegexGroupStore
{
public:
  // Errors carry `location`.
  AnalyzeStringResult(const LocationInfo *location);
  virtual ~AnalyzeStringResult();

  // The first call compiles the pattern and finds every match; each call
  // pulls the current piece's result with this result as the group store.
  virtual Item::Ptr next(DynamicContext *context);

  // The string to analyse, never null.
  virtual const XMLCh *getInput(DynamicContext *context) = 0;
  virtual const XMLCh *getPattern(DynamicContext *context) = 0;
  // The zero-length string when there are none.
  virtual const XMLCh *getFlags(DynamicContext *context) = 0;
  // The result for one piece: its text, its 1-based position among the
  // `count` pieces, and whether the pattern matched it.
  virtual Result getMatchResult(const XMLCh *piece, uint64_t position, uint64_t count, bool isMatch,
                                DynamicContext *context) = 0;

  // Group `index` of the current match; null outside a matching piece, for
  // a group the pattern does not have, and for one that took no part in
  // the match.
  virtual const XMLCh *getGroup(int index) const;

private:
  // Raises its errors from `site`, the step that asked for the analysis.
  void analyse(DynamicContext *context, const ErrorSite &site);

  const XMLCh *input_;
  xercesc::RefVectorOf<xercesc::Match> matches_;
  // (text, the match that produced it or null)
  std::vector<std::pair<const XMLCh *, const xercesc::Match *> > pieces_;
  uint64_t nextPiece_;
  const xercesc::Match *currentMatch_;
  XPath2MemoryManager *mm_;
  Result current_;
};

// The instruction's pieces: the bodies with each piece as the focus.
class XslAnalyzeStringResult : public AnalyzeStringResult
{
public:
  XslAnalyzeStringResult(const XQAnalyzeString *ast);

  virtual const XMLCh *getInput(DynamicContext *context);
  virtual const XMLCh *getPattern(DynamicContext *context);
  virtual const XMLCh *getFlags(DynamicContext *context);
  virtual Result getMatchResult(const XMLCh *piece, uint64_t position, uint64_t count, bool isMatch,
                                DynamicContext *context);

private:
  const XQAnalyzeString *ast_;
};

#endif
