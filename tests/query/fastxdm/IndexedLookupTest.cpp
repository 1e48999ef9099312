// Paths that a large FastXDM document answers from its indexes (the
// element records by name, and the owners of attribute values), against the
// same queries over the Xerces DOM, which has no such index, and over a
// small FastXDM document, too small for the indexes: each case must give
// its answer under all three. The nested elements make the descendant
// steps reach some nodes from two places, and child steps after a
// descendant step give children out of document order, which the path
// must remove and sort.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

// `groups` groups of an outer a with a nested a, four b in all (one of them
// below a c), and ids on the a elements: "a<i>" and "a<i>.2"; the outer a
// is "even" or "odd" in its t.
std::string document(int groups)
{
  std::string text = "<r>";
  for(int i = 0; i < groups; ++i) {
    const std::string n = std::to_string(i);
    text += "<g><a id='a" + n + "' n='" + n + "' t='" + (i % 2 ? "odd" : "even") + "'><b>1</b><a id='a" + n + ".2'><b>2</b><c><b>3</b></c></a><b>4</b></a></g>";
  }
  return text + "</r>";
}

std::string run(const char *query, const Node::Ptr &doc, DynamicContext *parseContext)
{
  try {
    std::u16string wide(query, query + std::char_traits<char>::length(query));
    std::unique_ptr<XQQuery> q(Vintrel::parse(wide.c_str(), parseContext));
    std::unique_ptr<DynamicContext> context(q->createDynamicContext());
    xercesc::MemBufFormatTarget target;
    {
      EventSerializer out("UTF-8", "1.0", &target);
      out.addXMLDeclarations(false);
      out.addNewlines(true);
      Result result = q->execute(doc, context.get());
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
        i->generateEvents(&out, context.get(), true, false);
      out.endEvent();
    }
    std::string text(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
    if(!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  catch(const XQException &e) {
    return "!" + narrow(e.getError());
  }
}

struct Case
{
  const char *query;
  // The answer over the large document, of 1500 groups.
  const char *large;
};

// The groups of the large document: 18000 records, well above what the
// indexes are made for.
const int kGroups = 1500;

XercesConfiguration &xercesConf()
{
  static XercesConfiguration conf;
  return conf;
}

// A new context of the model: the Xerces DOM's or FastXDM's.
DynamicContext *modelContext(bool dom) { return Vintrel::createContext(Vintrel::XQUERY, dom ? &xercesConf() : nullptr); }

// Calls `check(doc, dom, model)` with the large document under FastXDM,
// then under the Xerces DOM; `model` names the model for the messages.
template <class Check>
void underBothModels(Check check)
{
  const std::string large = document(kGroups);
  for(bool dom : {false, true}) {
    std::unique_ptr<DynamicContext> context(modelContext(dom));
    Node::Ptr doc = modeltest::parseText(context.get(), large, "large.xml");
    check(doc, dom, dom ? "DOM: " : "FastXDM: ");
  }
}

// Checks every case's answer over the large document under both models.
template <size_t N>
void expectUnderBothModels(const Case (&cases)[N])
{
  underBothModels([&](const Node::Ptr &doc, bool dom, const char *model) {
    for(const Case &c : cases) EXPECT_EQ(c.large, run(c.query, doc, modelContext(dom))) << model << c.query;
  });
}

const Case kPathCases[] = {
  // Descendant after descendant: each b once, in document order.
  {"count(/r//a//b)", "6000"},
  {"sum(/r//a//b)", "15000"},
  {"string-join(subsequence(/r//a//b, 1, 6), ',')", "1,2,3,4,1,2"},
  {"string((/r//a//b)[last()])", "4"},
  {"count(/r/g/a//b)", "6000"},
  {"count(/r//a//a//b)", "3000"},
  {"count(/r//g//a//c//b)", "1500"},
  {"count(/r//a//b//text())", "6000"},
  {"count(for $b in /r//a//b return $b)", "6000"},
  // A child step after a descendant step: the children of the outer a come
  // before the nested a's in the walk, and must be sorted.
  {"count(/r//a/b)", "4500"},
  {"string-join(subsequence(/r//a/b, 1, 6), ',')", "1,2,4,1,2,4"},
  {"string-join(subsequence(/r//a/b/text(), 1, 3), ',')", "1,2,4"},
  // Then a descendant step: from g and the outer a, /a gives both a, and
  // the nested a's b are reached from each.
  {"count(/r//*/a//b)", "6000"},
  {"sum(/r//*/a//b)", "15000"},
  {"string-join(subsequence(/r//*/a//b, 1, 5), ',')", "1,2,3,4,1"},
  {"count(/r//g/a//b)", "6000"},
  {"count(/r//a/a//b)", "3000"},
  {"count(/r//a/c//b)", "1500"},
  {"count(/r//g//a/a//b)", "3000"},
  // A walk after a step of one node per context node, from many of them.
  {"count(/r//a/..//b)", "6000"},
  {"string-join(subsequence(/r//b/..//b, 1, 5), ',')", "1,2,3,4,1"},
  {"count(/r/g[1]//b)", "4"},
  // An attribute step last.
  {"count(/r//a//@n)", "1500"},
  {"string-join(subsequence(/r//g//a/@id, 1, 3), ',')", "a0,a0.2,a1"},
  {"count(/r//a/@id)", "3000"},
};

// Child steps filtered by an attribute equal to a string, which a large
// FastXDM document answers from the owners of the value; each is paired
// with a predicate of the same meaning that no index answers.
const Case kAttributeCases[] = {
  {"string-join(/r/g/a[@id = 'a7']/b, ',')", "1,4"},
  {"string-join(/r/g/a[string(@id) = 'a7']/b, ',')", "1,4"},
  {"string-join(/r/g/a['a9' = @id]/@n, ',')", "9"},
  {"string-join(/r/g/a[@n = '1499']/@id, ',')", "a1499"},
  {"string-join(/r/g/a/a[@id = 'a7.2']/b, ',')", "2"},
  // The owner lies one level deeper than the step's children.
  {"count(for $a in /r/g/a[@id = 'a7.2'] return $a)", "0"},
  {"count(for $a in /r/g/a[@id = 'none'] return $a)", "0"},
  {"count(for $a in /r/g/a[@missing = 'a7'] return $a)", "0"},
  {"count(for $a in /r/g/b[@id = 'a7'] return $a)", "0"},
  // A value that many share.
  {"count(for $a in /r/g/a[@t = 'odd'] return $a)", "750"},
  {"count(for $a in /r/g/a[string(@t) = 'odd'] return $a)", "750"},
  {"string-join(subsequence(/r/g/a[@t = 'even']/@n, 1, 3), ',')", "0,2,4"},
  {"string-join(subsequence(reverse(/r/g/a[@t = 'odd']/@n), 1, 2), ',')", "1499,1497"},
  // From each of many parents, as a loop walks them.
  {"string-join(for $g in /r/g[position() = (3, 700)] return $g/a[@t = 'even']/@n, ',')", "2"},
  {"count(for $g in /r/g, $a in $g/a[@t = 'odd'] return $a)", "750"},
  {"string-join(for $i in (5, 1200) return /r/g/a[@id = 'a1200']/@n, ',')", "1200,1200"},
};

TEST(IndexedLookupTest, AttributeValuesGiveWhatEveryRecordTestedGives)
{
  expectUnderBothModels(kAttributeCases);
}

// Counts of child steps whose last step has a predicate: a large FastXDM
// document reads the last step's records from its index of elements by
// name below each parent, asking for those of the parents to come ahead
// of the predicate. The nested a lie one level deeper and must not count;
// the last parents end the name's records, where nothing is left to ask
// for. Each is paired with a predicate of the same meaning that the
// value test leaves to the general evaluation.
const Case kCountedCases[] = {
  {"count(/r/g/a[@t = 'odd'])", "750"},
  {"count(/r/g/a[string(@t) = 'odd'])", "750"},
  {"count(/r/g/a[@n >= 1000])", "500"},
  {"count(/r/g/a[number(@n) >= 1000])", "500"},
  {"count(/r/g/a[@n < 10 and @n >= 3])", "7"},
  {"count(/r/g/a[number(@n) < 10 and number(@n) >= 3])", "7"},
  {"count(/r/g/a[@n >= 1490])", "10"},
  {"count(/r/g/a[@n >= 1499])", "1"},
  {"count(/r/g/a[@missing])", "0"},
  {"count(/r/g/a[b = 4])", "1500"},
  {"count(/r/g/a[b = 2])", "0"},
  {"count(/r/g/a/a[@id = 'a1499.2'])", "1"},
  {"count(/r/g/a/a[ends-with(@id, '9.2')])", "150"},
};

TEST(IndexedLookupTest, CountedChildStepsWithPredicatesGiveWhatEveryRecordTestedGives)
{
  expectUnderBothModels(kCountedCases);
}

// Filters S[@name = P] evaluated again with other probes, which a large
// FastXDM document answers from the owners of the probe's values when S is
// its elements in document order; each is paired with a form that no such
// look-up answers (a key that is not an attribute step, S out of order).
const Case kJoinCases[] = {
  {"let $as := /r//a for $i in (3, 1499, 5) return string($as[@id = concat('a', $i)]/@n)", "3\n1499\n5"},
  {"let $as := /r//a for $i in (3, 1499, 5) return string($as[string(@id) = concat('a', $i)]/@n)",
   "3\n1499\n5"},
  {"let $as := /r//a for $b in /r/g[position() <= 3]/a return string($as[@id = $b/@id]/@n)", "0\n1\n2"},
  {"let $as := /r//a for $b in /r/g[position() <= 3]/a return string($as[$b/@id = @id]/@n)", "0\n1\n2"},
  // Several probe values, the results in S's order, each once.
  {"let $as := /r//a for $x in (1, 2) return string-join($as[@id = ('a4', 'a2', concat('a4.', $x), 'a2')]/@id, ',')",
   "a2,a4\na2,a4,a4.2"},
  // A numeric probe compares the keys as numbers.
  {"let $as := /r//a for $x in (1, 2) return count($as[@n = $x])", "1\n1"},
  {"let $as := /r//a for $x in ('odd', 'even') return count($as[@t = $x])", "750\n750"},
  {"let $as := /r//a for $x in ('a', 'b') return count($as[@missing = $x])", "0\n0"},
  {"let $as := reverse(/r//a) for $x in ('a3', 'a7.2') return string($as[@id = $x]/@id)", "a3\na7.2"},
  {"let $as := (/r//a, /r//a) for $x in ('a3', 'a7.2') return count($as[@id = $x])", "2\n2"},
  {"let $as := /r//b for $x in ('a3', '1') return count($as[@id = $x])", "0\n0"},
  {"let $as := (/r//a, /r) for $x in ('a3', 'a7.2') return count($as[@id = $x])", "1\n1"},
  {"let $as := (/r//a, 'x') for $x in ('a3', 'a7.2') return count($as[@id = $x])",
   "!An attempt was made to perform an axis step when the Context Item was not a node [err:XPTY0020]"},
  {"let $as := /r//a for $x in ('a3', 'a9') return count($as[@id = $x]/b)", "2\n2"},
};

TEST(IndexedLookupTest, JoinsOnAttributeValuesGiveWhatThePlainFilterGives)
{
  expectUnderBothModels(kJoinCases);
}

TEST(IndexedLookupTest, PathsGiveEachNodeOnceInOrderUnderBothModels)
{
  expectUnderBothModels(kPathCases);
}

// The answers of one compiled query run `times` times over `doc`, each
// run's answer on its own line after a line "--".
std::string runAgain(const char *query, const Node::Ptr &doc, const Node::Ptr &other, DynamicContext *parseContext,
                     int times)
{
  std::u16string wide(query, query + std::char_traits<char>::length(query));
  std::unique_ptr<XQQuery> q(Vintrel::parse(wide.c_str(), parseContext));
  std::string answers;
  for(int k = 0; k < times; ++k) {
    // Between the runs, one over another document of the same names.
    for(const Node::Ptr *over : {&doc, &other}) {
      std::unique_ptr<DynamicContext> context(q->createDynamicContext());
      std::string text;
      Result result = q->execute(*over, context.get());
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
        text += narrow(i->asString(context.get())) + ",";
      if(over == &doc) answers += "--\n" + text + "\n";
    }
  }
  return answers;
}

// Walks that a query takes again when it runs again (or that a loop takes
// again below the same parents): the steps keep where their last walk
// through the name index ended, and a walk that starts before that place
// must find the same nodes as the first, whether it reads the index or
// the sibling chain. The descendant steps with a predicate on the text
// read ahead of the records they find.
const Case kRepeatedCases[] = {
  {"sum(for $n in /r/g/a/@n return xs:integer($n))", "1124250,"},
  {"count(/r/g/a/b)", "3000,"},
  {"string-join(subsequence(/r/g/a/b, 2999), ',')", "1,4,"},
  {"count(/r/g/a/a/c/b)", "1500,"},
  {"string-join(/r/g[position() <= 2]/a/b, ',')", "1,4,1,4,"},
  {"string-join(/r/g[position() = (1499, 3, 700)]/a/@id, ',')", "a2,a699,a1498,"},
  {"string-join(for $g in reverse(/r/g[position() <= 3]) return $g/a/@id, ',')", "a2,a1,a0,"},
  {"string-join(for $i in (1500, 1, 2) return (/r/g)[$i]/a/@id, ',')", "a1499,a0,a1,"},
  {"sum(for $g in /r/g return count($g/a/b))", "3000,"},
  {"sum(/r/g/a/b/number(.))", "7500,"},
  {"count(/r//b[contains(., '2')])", "1500,"},
  {"count(/r//a[contains(., '3')])", "3000,"},
  {"count(/r//c[contains(., '3')])", "1500,"},
  {"string-join(subsequence(/r//b[contains(., '4')], 1499), ',')", "4,4,"},
};

TEST(IndexedLookupTest, WalksTakenAgainGiveTheirFirstAnswer)
{
  underBothModels([](const Node::Ptr &doc, bool dom, const char *model) {
    std::unique_ptr<DynamicContext> context(modelContext(dom));
    Node::Ptr other = modeltest::parseText(context.get(), document(kGroups / 2), "other.xml");
    for(const Case &c : kRepeatedCases) {
      const std::string once = std::string("--\n") + c.large + "\n";
      EXPECT_EQ(once + once + once, runAgain(c.query, doc, other, modelContext(dom), 3)) << model << c.query;
    }
  });
}

TEST(IndexedLookupTest, SmallDocumentWalksGiveTheSame)
{
  // Two groups: below the size the indexes are made for. The answers are
  // those of the large document's first two groups.
  std::unique_ptr<DynamicContext> context(Vintrel::createContext(Vintrel::XQUERY, nullptr));
  Node::Ptr doc = modeltest::parseText(context.get(), document(2), "small.xml");
  const Case cases[] = {
    {"count(/r//a//b)", "8"},
    {"string-join(/r//a//b, ',')", "1,2,3,4,1,2,3,4"},
    {"string-join(/r//a/b, ',')", "1,2,4,1,2,4"},
    {"count(/r//g/a//b)", "8"},
    {"count(/r//a/a//b)", "4"},
    {"string-join(/r//g//a/@id, ',')", "a0,a0.2,a1,a1.2"},
    {"string-join(/r/g/a[@id = 'a1']/b, ',')", "1,4"},
    {"string-join(/r/g/a[@t = 'even']/@n, ',')", "0"},
    {"count(for $a in /r/g/a[@id = 'a1.2'] return $a)", "0"},
  };
  for(const Case &c : cases)
    EXPECT_EQ(c.large, run(c.query, doc, Vintrel::createContext(Vintrel::XQUERY, nullptr))) << c.query;
}

} // namespace
