// The last steps shared by every kind's release and copy, for the kinds
// whose structural pass code lives in their own source file.
#ifndef VINTREL_AST_STRUCTURALPASSES_HPP
#define VINTREL_AST_STRUCTURALPASSES_HPP

#include "ast/ASTNodeImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"

namespace structural {

// The node's analysis gives back its variable entries, then its block goes
// back to its manager; answers null for the parent's child field.
inline ASTNode *releaseNode(ASTNodeImpl *node)
{
  node->getStaticAnalysis().clear();
  node->getMemoryManager()->deallocate(node);
  return 0;
}

// The copy takes the original's location and static analysis.
inline ASTNode *finishCopy(ASTNodeImpl *result, const ASTNode *from)
{
  result->setLocationInfo(from);
  result->getStaticAnalysis().copy(from->getStaticAnalysis());
  return result;
}

} // namespace structural

#endif
