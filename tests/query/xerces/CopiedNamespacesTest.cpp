// The namespaces in scope of an element copied into a constructed one under
// copy-namespaces preserve, inherit: those its ancestors declare or use
// come with it. On both document models, and under the Xerces DOM with the
// node index and without it (the index tells a tree without namespaces,
// whose copies then send none), for parsed trees with and without
// namespaces, declared as prefixes, as the default namespace, undeclared
// below, used by an attribute only, and for constructed trees.
#include "XercesTestSupport.hpp"

using namespace xtest;

namespace {

class CopiedNamespacesTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

// The prefixes in scope of each copy of the root's children, and their
// namespaces.
const char kInScope[] = "string-join(for $c in <c>{/*/*}</c>/* return string-join(for $p in in-scope-prefixes($c) "
                        "order by $p return concat($p, '=', namespace-uri-for-prefix($p, $c)), ' '), ' | ')";

TEST_P(CopiedNamespacesTest, CopiesOfParsedElementsHaveTheNamespacesInScopeOfTheOriginals)
{
  const char *const xml = "xml=http://www.w3.org/XML/1998/namespace";
  const struct
  {
    const char *doc;
    std::string answer;
  } docs[] = {
    {"<r><d a='1'><e/></d><f/></r>", std::string(xml) + " | " + xml},
    {"<r xmlns:p='urn:p'><d><e/></d></r>", std::string("p=urn:p ") + xml},
    {"<r xmlns='urn:d'><d/><d xmlns=''/></r>", std::string("=urn:d ") + xml + " | " + xml},
    {"<r xmlns:q='urn:q' q:a='1'><d/></r>", std::string("q=urn:q ") + xml},
    {"<r><s xmlns:p='urn:p'/><d/></r>", std::string("p=urn:p ") + xml + " | " + xml},
    {"<p:r xmlns:p='urn:p'><d/></p:r>", std::string("p=urn:p ") + xml},
  };
  for(const auto &d : docs) {
    const Case cases[] = {{kInScope, d.answer.c_str()}};
    expectAnswers(cases, parse(d.doc));
  }
}

TEST_P(CopiedNamespacesTest, CopiesOfConstructedElementsHaveTheNamespacesInScopeOfTheOriginals)
{
  const Case cases[] = {
    {"let $x := <x><y/></x> return in-scope-prefixes(<c>{$x/y}</c>/y)", "xml"},
    {"let $x := <x xmlns:p='urn:p'><y/></x> return "
     "string-join(for $p in in-scope-prefixes(<c>{$x/y}</c>/y) order by $p return $p, ',')",
     "p,xml"},
    {"let $x := <x xmlns:q='urn:q' q:a='1'><y/></x> return namespace-uri-for-prefix('q', <c>{$x/y}</c>/y)", "urn:q"},
    {"let $x := document { <x><y/></x> } return in-scope-prefixes(<c>{$x/x/y}</c>/y)", "xml"},
    {"let $x := document { <q:x xmlns:q='urn:q'><y/></q:x> } return "
     "namespace-uri-for-prefix('q', <c>{$x/*/y}</c>/y)",
     "urn:q"},
  };
  expectAnswers(cases, parse("<r/>"));
}

INSTANTIATE_TEST_SUITE_P(Models, CopiedNamespacesTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
