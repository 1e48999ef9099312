// Document projection over whole queries: with projection on and off the
// same results over one fixture document; the trees attached to the
// sources; where projection is switched off; and the protocol kept when
// an expression kind is unknown to the generator.
#include "ProjectionQuerySupport.hpp"

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../support/FakeASTNode.hpp"

#include "ast/StaticAnalysis.hpp"
#include "ast/XQSequence.hpp"
#include "functions/FunctionDoc.hpp"
#include "ast/XQFunction.hpp"
#include "optimizer/QueryPathTreeGenerator.hpp"

using namespace projtest;

namespace {

const char FIXTURE[] =
  "<a xml:lang='en' xml:base='http://example.org/base/' top='1'>"
  "<b xml:id='x' id='b1' k='1'>one<c id='c1'>deep<d n='4'/></c></b>"
  "<b id='b2'>two<e xml:base='sub/' w='2'>e-text<f/></e></b>"
  "<p>para<t q='t'>tt</t><!--note--></p>"
  "<c id='c2'><g>gee</g></c>"
  "<z>unrelated <big len='3'>stuff</big></z>"
  "</a>";

class ProjectionTest : public QueryTextTest
{
protected:
  static void SetUpTestSuite()
  {
    // One file per process: the tests of this suite may run side by side.
    path_ = new std::string(::testing::TempDir() + "projection-fixture-" + std::to_string(::getpid()) + ".xml");
    std::ofstream(*path_) << FIXTURE;
  }
  static void TearDownTestSuite()
  {
    std::remove(path_->c_str());
    delete path_;
  }
  // `text` with every "F" replaced by the fixture's quoted URI.
  static std::u16string withDoc(const char *text)
  {
    std::u16string out;
    for(const char *c = text; *c; ++c) {
      if(*c != 'F') {
        out += static_cast<char16_t>(*c);
        continue;
      }
      out += u"'file://";
      for(char p : *path_) out += static_cast<char16_t>(p);
      out += u"'";
    }
    return out;
  }
  // The trees of the query's fn:doc calls, in walk order.
  static std::vector<const QueryPathNode *> docTrees(XQQuery *q)
  {
    std::vector<const QueryPathNode *> trees;
    for(ASTNode *call : KindFinder(ASTNode::FUNCTION).find(q)) {
      if(static_cast<XQFunction *>(call)->getFunctionName() == FunctionDoc::name)
        trees.push_back(static_cast<FunctionDoc *>(call)->getQueryPathTree());
    }
    return trees;
  }

  // The result with the declarations of the xml prefix taken out: that
  // prefix is in scope everywhere, and the serialiser writes it only where
  // the loaded document holds an attribute in its namespace.
  std::string result(const XQQuery *q, bool projection)
  {
    static const std::string xmlns = " xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"";
    std::string out = run(q, projection);
    for(size_t at; (at = out.find(xmlns)) != std::string::npos;) out.erase(at, xmlns.size());
    return out;
  }

  static std::string *path_;
};

std::string *ProjectionTest::path_ = nullptr;

TEST_F(ProjectionTest, ChangesNoResult)
{
  struct Case
  {
    const char *query;
    bool projected;  // whether the query keeps projection on
  } cases[] = {
    {"doc(F)/a/b", true},
    {"doc(F)//c/@id", true},
    {"string(doc(F)/a)", true},
    {"data(doc(F)/a/b)", true},
    {"doc(F)//b/..", true},
    {"doc(F)//t/preceding::node()", true},
    {"doc(F)//d/ancestor::*/@id", true},
    {"doc(F)//c/following-sibling::*", true},
    {"id('x',doc(F))", true},
    {"lang('en',doc(F)//p)", true},
    {"base-uri(doc(F)//e)", true},
    {"<r>{doc(F)/a/b}</r>", true},
    {"<r>{doc(F)//e/@w}</r>/@w", true},
    {"deep-equal(doc(F)/a,doc(F)/a)", true},
    {"count(doc(F)//c), doc(F)/a/z/big/string()", true},
    {"for $b in doc(F)/a/b where $b/@k return $b/c", true},
    {"doc(F)/a/(b|c)[@id]/name()", true},
    {"root(doc(F)//d)/a/p/t", true},
    {"declare function local:walk($n) { if ($n/*) then (name($n), for $c in $n/* return local:walk($c)) "
     "else string($n) }; local:walk(doc(F)/a)",
     true},
    {"for $v in (F, F) return doc($v)/a/b", false},
    {"declare function local:c($n) { $n/c }; declare function local:e($n) { $n/e }; "
     "for $f in (local:c#1, local:e#1) return $f(doc(F)/a/b)",
     false},
    {"let $f := function($n) { $n/c } return $f(doc(F)/a/b)", true},
    // One constructor evaluated again and again, used in part and whole.
    {"for $i in (1, 2, 3) return <r n='{$i}'>{doc(F)//e/@w}<x>{$i}</x></r>/@w", true},
    {"for $i in (1, 2, 3) return <r n='{$i}'>{doc(F)//e/@w}<x>{$i}</x></r>", true},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.query);
    XQQuery *q = parse(withDoc(c.query));
    ASSERT_NE(q, nullptr) << narrow(error);
    EXPECT_EQ(q->getStaticContext()->getProjection(), c.projected);
    const std::string on = result(q, true);
    EXPECT_NE(on.compare(0, 6, "error:"), 0) << on;
    EXPECT_EQ(on, result(q, false));
    // Run again, the answer stays.
    EXPECT_EQ(on, result(q, true));
    // And the query without any optimisation at all.
    XQQuery *plain = parse(withDoc(c.query), Vintrel::SKIP_OPTIMISER);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(on, result(plain, false));
  }
}

TEST_F(ProjectionTest, ChildPathKeepsOnlyItsBranchWhole)
{
  XQQuery *q = parse(withDoc("doc(F)/a/b"));
  ASSERT_NE(q, nullptr) << narrow(error);
  std::vector<const QueryPathNode *> trees = docTrees(q);
  ASSERT_EQ(trees.size(), 1u);
  const QueryPathNode *root = trees[0];
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getType(), QueryPathNode::ROOT);
  const QueryPathNode *a = root->getFirstChild();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getType(), QueryPathNode::CHILD);
  EXPECT_EQ(std::u16string(a->getName()), u"a");
  EXPECT_EQ(a->getNextSibling(), nullptr);
  const QueryPathNode *b = a->getFirstChild();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::u16string(b->getName()), u"b");
  EXPECT_EQ(b->getNextSibling(), nullptr);
  // The result is needed whole: its attributes and descendants, once.
  int children = 0;
  for(const QueryPathNode *n = b->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
    ++children;
    EXPECT_EQ(n->getNodeTest(), nullptr);
  }
  EXPECT_EQ(children, 2);
}

TEST_F(ProjectionTest, SourcesOfOneURIShareOneTree)
{
  // In the body, a global variable, a function (inlined) and a function
  // item that is never called.
  XQQuery *q = parse(withDoc("declare variable $g := doc(F)/a/p; "
                             "declare function local:f() { doc(F)/a/z }; "
                             "(doc(F)/a/b, local:f(), $g, count((function() { doc(F)//t }, 1)))"));
  ASSERT_NE(q, nullptr) << narrow(error);
  std::vector<const QueryPathNode *> trees = docTrees(q);
  ASSERT_EQ(trees.size(), 4u);
  ASSERT_NE(trees[0], nullptr);
  for(const QueryPathNode *tree : trees) EXPECT_EQ(tree, trees[0]);
  EXPECT_TRUE(q->getStaticContext()->getProjection());
}

TEST_F(ProjectionTest, SwitchedOffWhereItCannotBeSound)
{
  const char *queries[] = {
    "for $v in (F) return doc($v)",
    "for $f in (doc#1, doc#1) return $f(F)/a/b",
  };
  for(const char *text : queries) {
    SCOPED_TRACE(text);
    XQQuery *q = parse(withDoc(text));
    ASSERT_NE(q, nullptr) << narrow(error);
    EXPECT_FALSE(q->getStaticContext()->getProjection());
    EXPECT_EQ(result(q, true), result(q, false));
  }
}

// An expression kind outside the kind table.
class UnknownKind : public FakeASTNode
{
public:
  explicit UnknownKind(XPath2MemoryManager *mm) : src_(mm) { src_.forceNoFolding(true); }
  Result createResult(DynamicContext *, int) const override { return Result(); }
  RefCountPointer<EventGenerator> generateEvents(EventHandler *, DynamicContext *, bool, bool) const override
  {
    return 0;
  }
  const StaticAnalysis &getStaticAnalysis() const override { return src_; }

private:
  StaticAnalysis src_;
};

TEST_F(ProjectionTest, AnUnknownKindSwitchesProjectionOffAndKeepsTheWalkWhole)
{
  XQQuery *q = parse(withDoc("doc(F)/a/b, doc(F)//c"), Vintrel::SKIP_OPTIMISER);
  ASSERT_NE(q, nullptr) << narrow(error);
  DynamicContext *context = const_cast<DynamicContext *>(q->getStaticContext());
  XPath2MemoryManager *mm = context->getMemoryManager();

  // (unknown, the parsed body): the body after the unknown node is still
  // analysed.
  XQSequence *body = new(mm) XQSequence(mm);
  UnknownKind unknown(mm);
  body->addItem(&unknown);
  body->addItem(const_cast<ASTNode *>(q->getQueryBody()));
  q->setQueryBody(body);
  ASSERT_TRUE(context->getProjection());
  std::unique_ptr<Optimizer> generator(new QueryPathTreeGenerator(context, nullptr));
  generator->startOptimize(q);
  EXPECT_FALSE(context->getProjection());

  std::vector<const QueryPathNode *> trees = docTrees(q);
  ASSERT_EQ(trees.size(), 2u);
  ASSERT_NE(trees[0], nullptr);
  EXPECT_EQ(trees[0], trees[1]);
  // Both paths of the body are in the shared tree: /a and //c.
  int branches = 0;
  for(const QueryPathNode *n = trees[0]->getFirstChild(); n != nullptr; n = n->getNextSibling()) ++branches;
  EXPECT_EQ(branches, 2);
}

} // namespace
