// Builders of node constructors for the constructor tests: direct and
// computed names, elements with attributes and content, attributes and
// namespaces.
#ifndef TESTS_QUERY_AST_CONSTRUCTORTESTSUPPORT_HPP
#define TESTS_QUERY_AST_CONSTRUCTORTESTSUPPORT_HPP

#include "PathTestSupport.hpp"

#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQElementConstructor.hpp"
#include "ast/XQNamespaceConstructor.hpp"

namespace asttest {

// Builds whole constructor trees as nested calls, with names given as strings turned into
// XQDirectName nodes, while attr takes any node as its name so that a computed one fits too.
class ConstructorFixture : public PathTest
{
protected:
  VectorOfASTNode *vec(std::initializer_list<ASTNode *> nodes)
  {
    // The vector object and its storage both come from mm, so a test has nothing to delete.
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
    for(ASTNode *n : nodes) v->push_back(n);
    return v;
  }
  ASTNode *direct(const XMLCh *qname, bool isAttr) { return new(mm) XQDirectName(mm->getPooledString(qname), isAttr, mm); }
  ASTNode *element(const XMLCh *name, std::initializer_list<ASTNode *> attrs, std::initializer_list<ASTNode *> content)
  {
    // No attributes means a null vector, but no content still means an empty one: element(u"a",
    // {}, {}) passes nullptr and a vector of size 0.
    return new(mm) XQElementConstructor(direct(name, false), attrs.size() ? vec(attrs) : nullptr, vec(content), mm);
  }
  ASTNode *attr(ASTNode *name, std::initializer_list<ASTNode *> parts)
  {
    return new(mm) XQAttributeConstructor(name, vec(parts), mm);
  }
  ASTNode *directAttr(const XMLCh *name, std::initializer_list<ASTNode *> parts) { return attr(direct(name, true), parts); }
  ASTNode *ns(const XMLCh *prefix, const XMLCh *uri)
  {
    return new(mm) XQNamespaceConstructor(str(prefix), vec({str(uri)}), mm);
  }
};

} // namespace asttest

#endif
