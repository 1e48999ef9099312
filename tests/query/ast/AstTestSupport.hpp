// The harness of the expression-tree tests: a full query context over a real
// item factory and simple-type document cache, builders for the nodes the
// tests put together by hand, and a test expression that counts its
// evaluations and can carry any static analysis.
#ifndef TESTS_QUERY_AST_ASTTESTSUPPORT_HPP
#define TESTS_QUERY_AST_ASTTESTSUPPORT_HPP

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "m_apm.h"

#include "ast/ASTNodeImpl.hpp"
#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
#include "context/ItemFactory.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/XQFunction.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

namespace asttest {

extern const XMLCh *const XS;

// A configuration with the simple-type document cache and the real item
// factory; nothing else.
class Configuration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *mm) override
  {
    return new(mm) SimpleTypeDocumentCache(mm);
  }
  SequenceBuilder *createSequenceBuilder(const DynamicContext *) override { return nullptr; }
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *mm) override
  {
    return new(mm) ItemFactoryImpl(cache, mm);
  }
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *) override { return nullptr; }
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *) override { return nullptr; }
  void testInterrupt() override { ++interrupts; }

  long interrupts = 0;
};

// Leaf test doubles are function calls without arguments, so that every
// pass walks them as the leaves they are.
class TestLeaf : public XQFunction
{
public:
  explicit TestLeaf(XPath2MemoryManager *mm)
    : XQFunction(u"test", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm)
  {
  }
};

// A leaf expression: yields the integers first..last (or raises an error on
// its first item), counts how often it is evaluated, and types itself with
// the flags and type the test gives it.
class TestExpr : public TestLeaf
{
public:
  TestExpr(int first, int last, XPath2MemoryManager *mm)
    : TestLeaf(mm), first_(first), last_(last), fail_(false), evaluations_(0), pulled_(0),
      preset_(mm)
  {
    preset_.getStaticType() = last < first ? StaticType()
                                           : StaticType(StaticType::DECIMAL_TYPE, last - first + 1, last - first + 1);
    src_.copy(preset_);
  }

  // The analysis static typing gives the node.
  StaticAnalysis &preset() { return preset_; }
  TestExpr *failing()
  {
    fail_ = true;
    return this;
  }
  TestExpr *updating()
  {
    preset_.updating(true);
    src_.copy(preset_);
    return this;
  }
  TestExpr *possiblyUpdating()
  {
    preset_.possiblyUpdating(true);
    src_.possiblyUpdating(true);
    return this;
  }

  int evaluations() const { return evaluations_; }
  int pulled() const { return pulled_; }

  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    src_.copy(preset_);
    src_.possiblyUpdating(preset_.isPossiblyUpdating());
    return this;
  }
  Result createResult(DynamicContext *context, int) const override;

private:
  friend class TestExprResult;
  int first_, last_;
  bool fail_;
  mutable int evaluations_;
  mutable int pulled_;
  StaticAnalysis preset_;
};

class AstTest : public ::testing::Test
{
protected:
  void SetUp() override;
  void TearDown() override;

  DynamicContext *dc() { return ctx.get(); }

  // Builders; every node lives in the context's memory manager.
  ASTNode *integer(int value);
  ASTNode *str(const XMLCh *value);
  ASTNode *seq(std::initializer_list<ASTNode *> children);
  ASTNode *var(const XMLCh *name) { return new(mm) XQVariable(static_cast<const XMLCh *>(0), name, mm); }
  TestExpr *range(int first, int last) { return new(mm) TestExpr(first, last, mm); }
  ContextTuple *start() { return new(mm) ContextTuple(mm); }
  ForTuple *forClause(TupleNode *parent, const XMLCh *name, ASTNode *expr, const XMLCh *pos = nullptr)
  {
    return new(mm) ForTuple(parent, name, pos, expr, mm);
  }
  LetTuple *letClause(TupleNode *parent, const XMLCh *name, ASTNode *expr)
  {
    return new(mm) LetTuple(parent, name, expr, mm);
  }
  XQReturn *flwor(TupleNode *last, ASTNode *expr) { return new(mm) XQReturn(last, expr, mm); }

  // Resolution and typing as the optimiser chain runs them.
  ASTNode *compile(ASTNode *node);
  // The items of the expression's result, comma-joined.
  std::u16string eval(const ASTNode *node);
  std::u16string text(const Item::Ptr &item);
  // The printed static type.
  std::u16string typeOf(const ASTNode *node);
public:
  static std::u16string print(const StaticType &type);

protected:

  Configuration conf;
  std::unique_ptr<XQContextImpl> ctx;
  XPath2MemoryManager *mm = nullptr;
};

// Runs f; the message of the XQException it throws, or "<no error>".
template <class F>
std::u16string errorOf(F f, std::u16string *function = nullptr)
{
  try {
    f();
  }
  catch(const XQException &e) {
    if(function != nullptr) *function = e.getCppFunction();
    return e.getError();
  }
  return u"<no error>";
}

inline std::string narrow(const std::u16string &s)
{
  std::string out;
  for(char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

} // namespace asttest

#endif
