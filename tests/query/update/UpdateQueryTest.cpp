// Update queries run from their text under the Xerces configuration: what a
// query sees after its transform's modify clause, and what a stored
// document holds after an updating query. Each table row is one query and
// the serialised result (items joined by a space) or the error it raises.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"
#include "exceptions/XQException.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "UpdateTestSupport.hpp"

namespace {

using updtest::narrow;

std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

struct QueryCase {
  std::string query;
  const char *expected;  // the result, or a text the error message contains
};

class UpdateQueryTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/update-query-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override
  {
    for(const std::string &f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
  }

  std::string write(const std::string &name, const std::string &content)
  {
    std::string path = dir + "/" + name;
    std::ofstream(path) << content;
    files.push_back(path);
    return path;
  }
  std::string read(const std::string &name)
  {
    std::ifstream in(dir + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Runs the queries one after the other in one context whose base URI is
  // the scratch directory, as the states of one test: a document one query
  // changes is the document the next one reads. Gives the last query's
  // nodes serialised through the namespace fix-up and its atomic values as
  // their strings, joined by a space; or the message of the first error.
  std::string run(const std::vector<std::string> &texts)
  {
    XercesConfiguration conf;
    try {
      std::vector<std::unique_ptr<XQQuery> > queries;
      for(const std::string &text : texts) {
        DynamicContext *ctx = Vintrel::createContext(Vintrel::UPDATE, &conf);
        ctx->setBaseURI(widen("file://" + dir + "/q.xq").c_str());
        queries.emplace_back(Vintrel::parse(widen(text).c_str(), ctx));
      }
      std::unique_ptr<DynamicContext> dyn(queries.front()->createDynamicContext());
      std::string out;
      for(const std::unique_ptr<XQQuery> &q : queries) {
        out.clear();
        Result r = q->execute(dyn.get());
        for(Item::Ptr i = r->next(dyn.get()); i.notNull(); i = r->next(dyn.get())) {
          if(!out.empty()) out += ' ';
          out += i->isNode() ? serialise(static_cast<const Node *>(i.get()), dyn.get())
                             : narrow(i->asString(dyn.get()));
        }
      }
      return out;
    }
    catch(const XQException &e) {
      return narrow(e.getError());
    }
  }
  std::string run1(const std::string &text) { return run(std::vector<std::string>{text}); }

  static std::string serialise(const Node::Ptr &node, DynamicContext *dyn)
  {
    xercesc::MemBufFormatTarget target;
    {
      EventSerializer ser("UTF-8", "1.1", &target);
      ser.addXMLDeclarations(false);
      NSFixupFilter fix(&ser, dyn->getMemoryManager());
      node->generateEvents(&fix, dyn, true, false);
      fix.endEvent();
    }
    return std::string(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
  }

  template <size_t N> void expectAll(const QueryCase (&cases)[N])
  {
    for(const QueryCase &c : cases) {
      std::string got = run1(c.query);
      std::string want = c.expected;
      if(want.compare(0, 5, "[err:") == 0)
        EXPECT_NE(std::string::npos, got.find(want)) << c.query << "\n  gave: " << got;
      else
        EXPECT_EQ(want, got) << c.query;
    }
  }

  std::string dir;
  std::vector<std::string> files;
};

// The copy-namespaces modes: no-preserve drops from a copy the bindings it
// does not use; no-inherit keeps an inserted or replacing element from
// taking the bindings of its new parent, unless it uses them itself, and
// keeps the children of a renamed node from taking the new name's binding.
TEST_F(UpdateQueryTest, CopyNamespacesModesReachTheUpdatedTree)
{
  const std::string copy = "copy $c := doc('n.xml')/a modify ";
  const std::string x = " return namespace-uri-for-prefix('myco', ($c//x)[1])";
  const QueryCase cases[] = {
    {"declare copy-namespaces preserve, no-inherit; " + copy + "insert node <x/> into $c/b" + x, ""},
    {"declare copy-namespaces preserve, inherit; " + copy + "insert node <x/> into $c/b" + x, "urn:m"},
    {"declare copy-namespaces preserve, no-inherit; " + copy + "insert node <x/> as first into $c/b" + x, ""},
    {"declare copy-namespaces preserve, no-inherit; " + copy + "insert node <x/> before $c/b" + x, ""},
    {"declare copy-namespaces preserve, no-inherit; " + copy + "insert node <x/> after $c/b" + x, ""},
    {"declare copy-namespaces preserve, no-inherit; " + copy + "replace node $c/b with <x/>" + x, ""},
    {"declare copy-namespaces preserve, inherit; " + copy + "replace node $c/b with <x/>" + x, "urn:m"},
    // A prefix the inserted element uses or declares stays bound.
    {"declare copy-namespaces preserve, no-inherit; " + copy +
       "insert node <x myco:at='1' xmlns:myco='urn:m'/> into $c/b" + x, "urn:m"},
    {"declare copy-namespaces preserve, no-inherit; " + copy + "insert node <x xmlns:myco='urn:n'/> into $c/b" + x,
     "urn:n"},
    // The default namespace of the parent is not inherited either.
    {"declare copy-namespaces preserve, no-inherit; copy $c := <a xmlns='urn:d' xmlns:p='urn:p'/> modify "
       "insert node <p:x xmlns:p='urn:p'/> into $c return namespace-uri-for-prefix('', $c/*:x)", ""},
    {"declare copy-namespaces preserve, inherit; copy $c := <a xmlns='urn:d' xmlns:p='urn:p'/> modify "
       "insert node <p:x xmlns:p='urn:p'/> into $c return namespace-uri-for-prefix('', $c/*:x)", "urn:d"},
    // A rename binds the new name's prefix on the renamed node's element;
    // under no-inherit its children keep what they had.
    {"declare copy-namespaces preserve, no-inherit; copy $c := <a><b/></a> modify "
       "rename node $c as QName('urn:r', 'r:a') return (namespace-uri-for-prefix('r', $c), '|', "
       "namespace-uri-for-prefix('r', $c/b))", "urn:r |"},
    {"declare copy-namespaces preserve, inherit; copy $c := <a><b/></a> modify "
       "rename node $c as QName('urn:r', 'r:a') return namespace-uri-for-prefix('r', $c/b)", "urn:r"},
    {"declare copy-namespaces preserve, no-inherit; copy $c := <a x='1'><b/></a> modify "
       "rename node $c/@x as QName('urn:r', 'r:x') return (namespace-uri-for-prefix('r', $c), '|', "
       "namespace-uri-for-prefix('r', $c/b))", "urn:r |"},
    {"declare copy-namespaces preserve, inherit; copy $c := <a x='1'><b/></a> modify "
       "rename node $c/@x as QName('urn:r', 'r:x') return namespace-uri-for-prefix('r', $c/b)", "urn:r"},
    {"declare copy-namespaces preserve, no-inherit; " + copy + "rename node $c as QName('urn:m', 'myco:a')" +
       " return namespace-uri-for-prefix('myco', $c/b)", "urn:m"},
    // The transform's copy follows the preserve mode.
    {"declare copy-namespaces no-preserve, inherit; " + copy + "() return in-scope-prefixes($c)", "xml"},
    {"declare copy-namespaces preserve, inherit; " + copy + "() return count(in-scope-prefixes($c))", "2"},
    {"declare copy-namespaces no-preserve, inherit; copy $c := doc('n.xml')/a/b modify () "
       "return namespace-uri-for-prefix('myco', $c)", ""},
  };
  write("n.xml", "<a xmlns:myco='urn:m'><b/></a>");
  expectAll(cases);
}

// An update of a stored document under no-inherit: the document written
// back and read again still shows the inserted element without the binding.
TEST_F(UpdateQueryTest, NoInheritHoldsInTheDocumentWrittenBack)
{
  write("n.xml", "<a xmlns:myco='urn:m'><b/></a>");
  EXPECT_EQ("0 urn:m", run({"declare copy-namespaces preserve, no-inherit; insert node <x/> into doc('n.xml')/a/b",
                            "count(namespace-uri-for-prefix('myco', doc('n.xml')/a/b/x)), "
                            "namespace-uri-for-prefix('myco', doc('n.xml')/a/b)"}));
}

// After the list is applied no two text nodes stand side by side and no
// text node is empty.
TEST_F(UpdateQueryTest, AdjacentTextNodesAreMergedAndEmptyOnesRemoved)
{
  const std::string t = " return (count($c/text()), string($c))";
  const QueryCase cases[] = {
    {"copy $c := <e>a<b/>b<c/>c</e> modify delete node $c/*" + t, "1 abc"},
    {"copy $c := <e>a<b/>c</e> modify replace node $c/b with text {'b'}" + t, "1 abc"},
    {"copy $c := <e>a<b/></e> modify insert node 'b' before $c/b" + t, "1 ab"},
    {"copy $c := <e>a<b/></e> modify insert node text {'b'} after $c/b" + t, "2 ab"},
    {"copy $c := <e>b</e> modify (insert node 'a' as first into $c, insert node 'c' into $c)" + t, "1 abc"},
    {"copy $c := <e>a<b/>c</e> modify (delete node $c/b, replace value of node $c/text()[2] with '')" + t, "1 a"},
    {"copy $c := <e>a</e> modify replace value of node $c/text() with ''" + t, "0 "},
    {"copy $c := <e>a<b/>c</e> modify (replace value of node $c/text()[1] with 'x', delete node $c/b)" + t,
     "1 xc"},
    {"copy $c := <e><f>a</f><g/></e> modify (insert node $c/f/text() before $c/g, delete node $c/f)" +
       std::string(" return (count($c/node()), $c)"), "2 <e>a<g/></e>"},
  };
  expectAll(cases);
}

// Duplicate attribute names are judged on the element as the whole list
// leaves it: an attribute may take the name of one the list removes.
TEST_F(UpdateQueryTest, DuplicateAttributesAreJudgedOnTheWholeList)
{
  const std::string e = "copy $c := <e name='1' x='x' y='y'/> modify ";
  const std::string t = " return string-join(for $a in $c/@* order by name($a) return concat(name($a), '=', $a), ' ')";
  const QueryCase cases[] = {
    {e + "(delete node $c/@name, insert node attribute name {2} into $c)" + t, "name=2 x=x y=y"},
    {e + "(insert node attribute name {2} into $c, delete node $c/@name)" + t, "name=2 x=x y=y"},
    {e + "(rename node $c/@name as 'old', insert node attribute name {2} into $c)" + t, "name=2 old=1 x=x y=y"},
    {e + "(rename node $c/@x as 'y', rename node $c/@y as 'x')" + t, "name=1 x=y y=x"},
    {e + "(rename node $c/@x as 'name', delete node $c/@name)" + t, "name=x y=y"},
    {e + "(rename node $c/@x as 'name', replace node $c/@name with attribute z {'z'})" + t, "name=x y=y z=z"},
    {e + "(rename node $c/@x as 'y', delete node $c/@x)" + t, "name=1 y=y"},
    {e + "(replace node $c/@x with attribute y {'2'}, delete node $c/@y)" + t, "name=1 y=2"},
    {e + "(insert node attribute name {2} into $c, replace node $c/@name with attribute z {'z'})" + t,
     "name=2 x=x y=y z=z"},
    {e + "(insert node attribute name {2} into $c, rename node $c/@name as 'old')" + t, "name=2 old=1 x=x y=y"},
    {e + "(insert node attribute x {2} into $c, replace node $c/@x with attribute x {3})" + t, "[err:XUDY0021]"},
    // What the list leaves twice is still refused.
    {e + "insert node attribute name {2} into $c" + t, "[err:XUDY0021]"},
    {e + "(delete node $c/@name, insert node (attribute name {2}, attribute name {3}) into $c)" + t,
     "[err:XUDY0021]"},
    {e + "rename node $c/@x as 'y'" + t, "[err:XUDY0021]"},
    {e + "(rename node $c/@x as 'z', rename node $c/@y as 'z')" + t, "[err:XUDY0021]"},
    {e + "(delete node $c/@x, replace node $c/@name with attribute y {'2'})" + t, "[err:XUDY0021]"},
  };
  expectAll(cases);
}

// Vacuous expressions, such as ((), ()), stand beside updating ones.
TEST_F(UpdateQueryTest, VacuousExpressionsMixWithUpdatingOnes)
{
  const std::string c = "copy $c := <e><f/></e> modify ";
  const QueryCase cases[] = {
    {c + "if (1) then ((), ()) else replace node $c/f with <g/> return $c", "<e><f/></e>"},
    {c + "if (0) then ((), ()) else replace node $c/f with <g/> return $c", "<e><g/></e>"},
    {c + "if (0) then replace node $c/f with <g/> else ((), (), ()) return $c", "<e><f/></e>"},
    {c + "typeswitch ($c) case element(e) return delete node $c/f default return ((), ()) return $c", "<e/>"},
    {c + "typeswitch ($c) case element(x) return ((), ()) default return delete node $c/f return $c", "<e/>"},
    {c + "typeswitch ($c) case element(x) return ((), error()) case element(e) return delete node $c/f "
         "default return () return $c", "<e/>"},
    {c + "((), ()) return $c", "<e><f/></e>"},
    {"declare updating function local:f($c) { ((), ()) }; 1", "1"},
    // Non-updating, non-vacuous operands still do not mix.
    {c + "if (1) then ((), 1) else replace node $c/f with <g/> return $c", "[err:XUST0001]"},
    {c + "typeswitch ($c) case element(e) return delete node $c/f default return 1 return $c", "[err:XUST0001]"},
    {c + "typeswitch ($c) case element(e) return 1 case element(x) return delete node $c/f "
         "default return () return $c", "[err:XUST0001]"},
    {c + "(1, 2) return $c", "[err:XUST0002]"},
  };
  expectAll(cases);
}

} // namespace
