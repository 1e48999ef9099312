// The harness of the operator and function tests: the expression-tree
// fixture with builders for literals of any atomic type and for argument
// lists, and an evaluation that answers the items, or the error.
#ifndef TESTS_QUERY_OPERATORS_QUERYTESTSUPPORT_HPP
#define TESTS_QUERY_OPERATORS_QUERYTESTSUPPORT_HPP

#include "../ast/AstTestSupport.hpp"

#include "ast/XQLiteral.hpp"
#include "context/CollationImpl.hpp"
#include "context/DynamicContext.hpp"

namespace qtest {

using namespace asttest;

// A collation "urn:test:ci" that ignores ASCII case and answers the
// difference of the first differing units, not just its sign.
class CaseBlindCollation : public CollationHelper
{
public:
  const XMLCh *getCollationName() const override { return u"urn:test:ci"; }
  int compare(const XMLCh *a, const XMLCh *b) const override
  {
    for(;; ++a, ++b) {
      const int x = fold(*a), y = fold(*b);
      if(x != y || x == 0) return x - y;
    }
  }

private:
  static int fold(XMLCh c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
};

class QueryTest : public AstTest
{
protected:
  // Registers the case-blind collation with the context and answers it.
  Collation *caseBlind()
  {
    Collation *c = new(mm) CollationImpl(mm, &caseBlind_);
    ctx->addCollation(c);
    return c;
  }

  // A value of the XML Schema type `type`.
  AnyAtomicType::Ptr atom(const XMLCh *type, const XMLCh *lexical)
  {
    return dc()->getItemFactory()->createDerivedFromAtomicType(XS, type, lexical, dc());
  }
  // A literal of the XML Schema type `type`.
  ASTNode *lit(const XMLCh *type, const XMLCh *lexical)
  {
    bool primitive = false;
    AnyAtomicType::AtomicObjectType index = dc()->getItemFactory()->getPrimitiveTypeIndex(XS, type, primitive);
    return new(mm) XQLiteral(XS, type, mm->getPooledString(lexical), index, mm);
  }
  ASTNode *dbl(const XMLCh *lexical) { return lit(u"double", lexical); }
  ASTNode *empty() { return seq({}); }
  VectorOfASTNode args(std::initializer_list<ASTNode *> list)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    v.insert(v.end(), list.begin(), list.end());
    return v;
  }

  // Resolved, typed and evaluated: the items comma-joined, or "!" and the
  // error's message.
  std::u16string run(ASTNode *node)
  {
    try {
      return eval(compile(node));
    }
    catch(const XQException &e) {
      return std::u16string(u"!") + e.getError();
    }
  }
  // The same for a computation that answers one item (null: "()").
  template <class F>
  std::u16string value(F f)
  {
    try {
      Item::Ptr item = f();
      return item.isNull() ? u"()" : typed(item);
    }
    catch(const XQException &e) {
      return std::u16string(u"!") + e.getError();
    }
  }
  // An atomic item as "type value".
  std::u16string typed(const Item::Ptr &item)
  {
    const AnyAtomicType *a = static_cast<const AnyAtomicType *>(item.get());
    return std::u16string(a->getTypeName()) + u" " + a->asString(dc());
  }

private:
  CaseBlindCollation caseBlind_;
};

} // namespace qtest

#endif
