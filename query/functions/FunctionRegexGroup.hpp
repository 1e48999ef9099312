// FunctionRegexGroup: fn:regex-group: a capture group of the match whose
// substring is being evaluated by a string analysis (0: the whole match);
// the zero-length string outside a match, for a negative number, for a
// group the pattern does not have and for one that took no part in the
// match. Never folded: its value depends on where it is evaluated.
#ifndef VINTREL_FUNCTIONS_FUNCTIONREGEXGROUP_HPP
#define VINTREL_FUNCTIONS_FUNCTIONREGEXGROUP_HPP

#include "ast/XQFunction.hpp"

class FunctionRegexGroup : public XQFunction
{
public:
  static const XMLCh name[];
  static const unsigned int minArgs;
  static const unsigned int maxArgs;

  FunctionRegexGroup(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Sequence createSequence(DynamicContext *context, int flags = 0) const override;
};

#endif
