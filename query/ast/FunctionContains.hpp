// FunctionContains: fn:contains: whether the second string occurs in the
// first as a run of code units. A collation argument is looked up and
// checked, but the match is always by code units.
#ifndef VINTREL_AST_FUNCTIONCONTAINS_HPP
#define VINTREL_AST_FUNCTIONCONTAINS_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionContains : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionContains)

public:
  // The one boolean, without a sequence.
  Item::Ptr createItem(DynamicContext *context) const override;
  // The call's answer without its boolean item (a where clause's test),
  // its errors raised as the call's result raises them.
  bool isTrue(DynamicContext *context) const;

  // Works out the subject's plan once the arguments are typed.
  ASTNode *staticTypingImpl(StaticContext *context) override;

  // The wrappers the subject's expression was found through: each node
  // with its kind (a node keeps its kind), whose child was taken.
  struct SubjectLink
  {
    const ASTNode *node;
    ASTNode::whichType kind;
  };
  static const unsigned int MAX_SUBJECT_LINKS = 11;

  // The text of argument 2 while it is the string literal typing found,
  // else null.
  const XMLCh *typedSearch() const;
  // The length of the search string `search`, argument 2's string: kept
  // from typing while argument 2 is still the string literal typing found.
  unsigned int searchLength(const XMLCh *search) const;

private:
  bool answer(DynamicContext *context) const;
  // The expression whose one node's string value is the subject (null:
  // none), from the plan while the links it was found through are still
  // those of the tree, else worked out anew.
  const ASTNode *subjectExpression(bool &atomized) const;

  // The plan: the links from the first argument, the expression they end
  // at, and whether that is the subject (nodes only is asked per call).
  SubjectLink subjectLinks_[MAX_SUBJECT_LINKS];
  unsigned int subjectLinkCount_ = 0;
  const ASTNode *subjectEnd_ = 0;
  bool subjectAccepted_ = false;
  bool subjectAtomized_ = false;
  // Argument 2 when typing found it a string literal, its text and length.
  const ASTNode *searchLiteral_ = 0;
  const XMLCh *searchValue_ = 0;
  unsigned int searchValueLength_ = 0;
};

#endif
