// NavStepResult: an expression evaluated once per item of an input result,
// with that item as the focus (item, 1-based position, the given size), the
// results concatenated. The right-hand side of a path step and the default
// ASTNode::iterateResult are evaluated this way.
#ifndef VINTREL_AST_NAVSTEPRESULT_HPP
#define VINTREL_AST_NAVSTEPRESULT_HPP

#include <cstdint>

#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"

class ASTNode;

class NavStepResult : public ResultImpl
{
public:
  // Takes over `parent`; borrows `step`. `contextSize` is what the focus
  // reports as its size (0 when the step does not read it).
  NavStepResult(AdoptedResult parent, const ASTNode *step, uint64_t contextSize);
  virtual ~NavStepResult();

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
  const ASTNode *step_;
  uint64_t contextPos_;
  uint64_t contextSize_;
  Item::Ptr contextItem_;
  Result stepResult_;
};

#endif
