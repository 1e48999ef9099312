// Random small queries, each run three ways: through the whole optimiser
// chain with document projection, through it without projection, and with
// the optimiser skipped. The three must give the same items, or fail with
// the same error code. The queries come from a small grammar over one
// document read with fn:doc and over constructed nodes: paths with every
// common axis, predicates (positional, comparisons, full-text searches),
// FLWOR clauses, quantifiers and aggregate functions. Seeds are fixed, so a
// failure names the query to replay; the number of queries bounds the time.
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/DynamicContext.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/Node.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

const char *const DOC = "<r><a id='1' n='3'>x y<b>2</b><b>5</b></a><a id='2' n='1'>z <b>7</b><c>w x</c></a>"
                        "<c n='2'>4</c><a id='3' n='2'/></r>";

// Writes one query of the grammar from a seeded generator. Depth bounds
// every nesting; variables are named by the depth that binds them, so a
// nested binding never hides an outer one by accident (it may on purpose:
// `$v0` is rebound at each top level).
class QueryWriter
{
public:
  explicit QueryWriter(unsigned seed) : random_(seed) {}

  std::string query() { return top(3); }

private:
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  std::string integer() { return std::to_string(pick(8)); }
  std::string var(unsigned depth) { return "$v" + std::to_string(depth); }

  std::string top(unsigned depth)
  {
    const std::string v = var(depth);
    switch(pick(8)) {
    case 0: return "for " + v + " in " + nodes(depth) + " where " + predicate(depth, v) + " return " + atom(depth, v);
    case 1: return "let " + v + " := " + nodes(depth) + " return " + atom(depth, v);
    case 2: return "some " + v + " in " + nodes(depth) + " satisfies " + predicate(depth, v);
    case 3: return "string-join(for " + v + " in " + nodes(depth) + " return name(" + v + "), ',')";
    case 4: return nodes(depth) + "/string()";
    case 5:
      return "for " + v + " in " + nodes(depth) + " let $w := " + v + "/@n order by string($w) return " +
             atom(depth, v);
    case 6: return "count(" + nodes(depth) + ")";
    default: return atom(depth, "");
    }
  }

  // An expression of nodes; `ctx` names a bound node variable, or is empty.
  std::string nodes(unsigned depth, const std::string &ctx = "")
  {
    if(depth == 0) return pick(2) == 0 ? "doc('d.xml')//a" : "doc('d.xml')/r/*";
    switch(pick(10)) {
    case 0: return "doc('d.xml')//" + name();
    case 1: return "doc('d.xml')/r/" + name();
    case 2: return ctx.empty() ? "doc('d.xml')//*" : ctx + "/" + name();
    case 3: return "(" + nodes(depth - 1, ctx) + ")[" + predicate(depth - 1, "") + "]";
    case 4: return nodes(depth - 1, ctx) + "/" + step();
    case 5: return "(" + nodes(depth - 1, ctx) + " | " + nodes(depth - 1, ctx) + ")";
    case 6: return "<e n='1'><f>1</f><f>k m</f><b>3</b></e>/" + step();
    case 7: return nodes(depth - 1, ctx) + "[" + predicate(depth - 1, "") + "]";
    case 8: return "(" + nodes(depth - 1, ctx) + ")[" + integer() + "]";
    default: return nodes(depth - 1, ctx) + "/..";
    }
  }

  std::string name()
  {
    const char *names[] = {"a", "b", "c", "*", "node()", "text()"};
    return names[pick(6)];
  }

  std::string step()
  {
    const char *steps[] = {"b", "*", "@n", "text()", "descendant::b", "ancestor::*", "following-sibling::*",
                           "preceding-sibling::*", "self::a", "descendant-or-self::node()", "parent::*"};
    return steps[pick(11)];
  }

  // A condition, over the focus when `v` is empty, else over `v`.
  std::string predicate(unsigned depth, const std::string &v)
  {
    const std::string at = v.empty() ? "" : v + "/";
    const std::string self = v.empty() ? "." : v;
    switch(pick(11)) {
    case 0: return at + "@n > " + integer();
    case 1: return at + "b = " + integer();
    case 2: return v.empty() ? "position() = " + integer() : "exists(" + v + "/b)";
    case 3: return v.empty() ? "last() > 1" : "count(" + v + "/*) > 1";
    case 4: return self + " ftcontains '" + std::string(pick(2) == 0 ? "x" : "w") + "'";
    case 5: return "count(" + at + "b) > " + integer();
    case 6: return "exists(" + at + "c)";
    case 7: return depth == 0 ? "true()" : "not(" + predicate(depth - 1, v) + ")";
    case 8: return depth == 0 ? "false()" : predicate(depth - 1, v) + " and " + predicate(depth - 1, v);
    case 9: return "string(" + self + ") = '" + std::string(pick(2) == 0 ? "4" : "z w x") + "'";
    default: return v.empty() ? integer() : "(some $s in " + v + "/* satisfies $s/@n = 2)";
    }
  }

  // An atomic value, reading `v` when it is not empty.
  std::string atom(unsigned depth, const std::string &v)
  {
    const std::string of = v.empty() ? nodes(depth == 0 ? 0 : depth - 1) : v;
    switch(pick(8)) {
    case 0: return "count(" + of + "/b)";
    case 1: return "sum(" + of + "//b)";
    case 2: return "string-join(" + of + "/@id, '-')";
    case 3: return "string(" + of + "[1])";
    case 4: return integer() + " + count(" + of + ")";
    case 5: return "data((" + of + "/@n)[1])";
    case 6: return "name((" + of + ")[1])";
    default: return "(" + of + ")[last()]/string()";
    }
  }

  std::mt19937 random_;
};

enum Mode { OPTIMISED, NO_PROJECTION, UNOPTIMISED };

std::string narrow(const XMLCh *s)
{
  std::string out;
  for(; s != nullptr && *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

class DifferentialTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/differential-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::ofstream(dir_ + "/d.xml") << DOC;
    for(char c : "file://" + dir_ + "/q.xq") base_ += static_cast<char16_t>(c);
  }
  void TearDown() override
  {
    std::remove((dir_ + "/d.xml").c_str());
    rmdir(dir_.c_str());
  }

  // Items as "kind:string value" or their text, comma-joined; an error as
  // "error " and its code.
  std::string run(const std::string &text, Mode mode)
  {
    std::unique_ptr<XQContextImpl> ctx(new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(
      &conf_, Vintrel::FULLTEXT, xercesc::XMLPlatformUtils::fgMemoryManager));
    ctx->setBaseURI(base_.c_str());
    if(mode != OPTIMISED) ctx->setProjection(false);
    std::u16string query(text.begin(), text.end());
    try {
      unsigned int flags = Vintrel::CONTEXT_BORROWED | (mode == UNOPTIMISED ? Vintrel::SKIP_OPTIMISER : 0);
      std::unique_ptr<XQQuery> q(Vintrel::parse(query.c_str(), ctx.get(), u"q.xq", flags));
      std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
      Result r = q->execute(dyn.get());
      std::string out;
      for(Item::Ptr i = r->next(dyn.get()); i.notNull(); i = r->next(dyn.get())) {
        out += out.empty() ? "" : ",";
        if(i->isNode()) {
          const Node *n = static_cast<const Node *>(i.get());
          out += narrow(n->dmNodeKind()) + ":" + narrow(n->dmStringValue(dyn.get()));
        }
        else
          out += narrow(i->asString(dyn.get()));
      }
      return out;
    }
    catch(const XQException &e) {
      std::string message = narrow(e.getError());
      size_t at = message.find("[err:");
      return "error " + (at == std::string::npos ? message : message.substr(at + 5, message.find(']', at) - at - 5));
    }
  }

  FastXDMConfiguration conf_;
  std::string dir_;
  std::u16string base_;
};

TEST_F(DifferentialTest, RandomQueriesAgreeWithAndWithoutTheOptimiser)
{
  const unsigned QUERIES = 400;
  unsigned failed = 0;
  for(unsigned seed = 1; seed <= QUERIES; ++seed) {
    const std::string q = QueryWriter(seed).query();
    const std::string plain = run(q, UNOPTIMISED);
    EXPECT_EQ(plain, run(q, NO_PROJECTION)) << "seed " << seed << ": " << q;
    EXPECT_EQ(plain, run(q, OPTIMISED)) << "seed " << seed << " (projection): " << q;
    if(plain.rfind("error ", 0) == 0) ++failed;
  }
  // The grammar writes valid queries: an error in every run would hide a
  // broken writer behind agreement.
  EXPECT_LT(failed, QUERIES / 10);
}

} // namespace
