// The harness of the expression-tree tests.
#include "AstTestSupport.hpp"

#include "context/DynamicContext.hpp"
#include "runtime/ResultImpl.hpp"
#include "items/ATDecimalOrDerived.hpp"

namespace asttest {

// Prepares a fresh query context for each test, builds literal and sequence nodes in its memory
// manager, and turns results and types into strings that tests can compare. SetUp has to run
// before a builder is used, because mm is taken from the new context. A node then passes through
// compile for resolution and typing, and eval pulls its result until a null item ends it.
const XMLCh *const XS = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

class TestExprResult : public ResultImpl
{
public:
  TestExprResult(const TestExpr *expr) : ResultImpl(expr), expr_(expr), next_(expr->first_) {}

  Item::Ptr next(DynamicContext *context) override
  {
    // The failure is raised on the pull and not in createResult, so a failing expression still
    // counts as evaluated.
    if(expr_->fail_)
      throw XPath2ErrorException(u"TestExpr::next", u"Test failure [err:FOER0000]", this, __FILE__, __LINE__);
    // Checked before the counter rises, so pulled_ counts delivered items and not the closing
    // call.
    if(next_ > expr_->last_) return 0;
    ++expr_->pulled_;
    return context->getItemFactory()->createInteger(next_++, context);
  }

private:
  const TestExpr *expr_;
  int next_;
};

Result TestExpr::createResult(DynamicContext *, int) const
{
  ++evaluations_;
  return new TestExprResult(this);
}

void AstTest::SetUp()
{
  ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
              XQContextImpl(&conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
  mm = ctx->getMemoryManager();
}

void AstTest::TearDown()
{
  ctx.reset();
}

ASTNode *AstTest::integer(int value)
{
  return new(mm) XQNumericLiteral(XS, u"integer", MAPM(value), AnyAtomicType::DECIMAL, mm);
}

ASTNode *AstTest::str(const XMLCh *value)
{
  return new(mm) XQLiteral(XS, u"string", mm->getPooledString(value), AnyAtomicType::STRING, mm);
}

ASTNode *AstTest::seq(std::initializer_list<ASTNode *> children)
{
  XQSequence *s = new(mm) XQSequence(mm);
  for(ASTNode *c : children) s->addItem(c);
  return s;
}

ASTNode *AstTest::compile(ASTNode *node)
{
  // Resolution may hand back a different node, so typing has to continue from the returned one.
  node = node->staticResolution(ctx.get());
  return node->staticTyping(ctx.get(), nullptr);
}

std::u16string AstTest::text(const Item::Ptr &item)
{
  return item->asString(ctx.get());
}

std::u16string AstTest::eval(const ASTNode *node)
{
  std::u16string out;
  Result result = node->createResult(ctx.get(), 0);
  Item::Ptr item;
  while((item = result->next(ctx.get())).notNull()) {
    if(!out.empty()) out += u",";
    out += text(item);
  }
  return out;
}

std::u16string AstTest::print(const StaticType &type)
{
  xercesc::XMLBuffer buf;
  type.typeToBuf(buf);
  return buf.getRawBuffer();
}

std::u16string AstTest::typeOf(const ASTNode *node)
{
  return print(node->getStaticAnalysis().getStaticType());
}

} // namespace asttest
