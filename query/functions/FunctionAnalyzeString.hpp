// FunctionAnalyzeString: vintrel:analyze-string, the function form of the
// string analysis instruction. The input is cut into the substrings the
// pattern matches and those between them, as the instruction cuts it, and
// the callback function is called once per substring with the substring
// and whether it matched; the result is the calls' results in order. While
// a call's result is read, fn:regex-group sees the groups of its match.
#ifndef VINTREL_FUNCTIONS_FUNCTIONANALYZESTRING_HPP
#define VINTREL_FUNCTIONS_FUNCTIONANALYZESTRING_HPP

#include "ast/XQAnalyzeString.hpp"
#include "ast/VintrelFunction.hpp"
#include "items/FunctionRef.hpp"

class FunctionAnalyzeString : public VintrelFunction
{
public:
  static const XMLCh name[];
  static const unsigned int minArgs;
  static const unsigned int maxArgs;

  // Arguments: the input, the pattern, the callback and the flags.
  FunctionAnalyzeString(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  // The callback is converted to function(xs:string, xs:boolean) as item()*.
  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
};

class FunctionAnalyzeStringResult : public AnalyzeStringResult
{
public:
  explicit FunctionAnalyzeStringResult(const FunctionAnalyzeString *func);

  const XMLCh *getInput(DynamicContext *context) override;
  const XMLCh *getPattern(DynamicContext *context) override;
  const XMLCh *getFlags(DynamicContext *context) override;
  // The callback's result for the piece; the piece's position and the
  // number of pieces are not passed on.
  Result getMatchResult(const XMLCh *piece, uint64_t position, uint64_t count, bool isMatch,
                        DynamicContext *context) override;

private:
  const FunctionAnalyzeString *func_;
  // Read on the first piece.
  FunctionRef::Ptr callback_;
};

#endif
