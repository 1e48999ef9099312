// Elements copied into constructed ones keep their trees: names, attributes
// and their values and types, texts, CDATA sections, comments, processing
// instructions, empty elements and the nesting of siblings and of the
// last children of several levels. On both document models, and under the
// Xerces DOM with the node index and without it (a tree without namespaces
// or entity references is copied from the index, which holds its names and
// attributes), under construction modes strip and preserve, for trees with
// attributes of a DTD type, with entity references and with namespaces,
// and for copies of copies.
#include "XercesTestSupport.hpp"

using namespace xtest;

namespace {

class CopiedTreesTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

// A dump of a node's tree that tells the kinds of nodes, their names,
// values and types (attributes by name) and where each element ends.
const char kDump[] =
  "declare function local:d($n) { typeswitch($n) "
  "case element() return concat('<', name($n), string-join(for $a in $n/@* order by name($a) return concat(' ', name($a), '=', $a, "
  "if(data($a) instance of xs:ID) then '/id' else if(data($a) instance of xs:untypedAtomic) then '' else '/?'), ''), "
  "if(data($n) instance of xs:untypedAtomic) then '' else '/typed', '>', "
  "string-join(for $c in $n/node() return local:d($c), ''), '</>') "
  "case text() return concat('[', $n, ']') "
  "case comment() return concat('!', $n) "
  "case processing-instruction() return concat('?', name($n), ' ', $n) "
  "default return '*' }; ";

const char kTree[] = "<r><d a='1' b=''>t<e><f x='y'>u</f><!--c--></e><![CDATA[v]]><?p w?><g/>"
                     "<h><i><j>k</j></i></h>z</d><d/></r>";
const char kTreeDump[] = "<c><d a=1 b=>[t]<e><f x=y>[u]</>!c</>[v]?p w<g></><h><i><j>[k]</></></>[z]</><d></></>";

TEST_P(CopiedTreesTest, CopiesKeepTheTreesOfTheOriginals)
{
  const Case cases[] = {
    {"local:d(<c>{/r/d}</c>)", kTreeDump},
    {"local:d(<c>{/r/d[1]/e, /r/d[1]/h/i}</c>)", "<c><e><f x=y>[u]</>!c</><i><j>[k]</></></>"},
    {"local:d(<c>{/r/d[1]/h/i/j}</c>)", "<c><j>[k]</></>"},
    {"local:d(<c m='2'>{/r/d[1]/@a, /r/d[1]/e/f}</c>)", "<c a=1 m=2><f x=y>[u]</></>"},
    {"let $c := <c>{/r/d}</c> return local:d(<b>{$c/d[1]/e}</b>)", "<b><e><f x=y>[u]</>!c</></>"},
    {"local:d(document { /r/d[1]/e }/e)", "<e><f x=y>[u]</>!c</>"},
    {"count(<c>{/r/d}</c>//node())", "15"},
  };
  expectAnswers(cases, parse(kTree), kDump);
  expectAnswers(cases, parse(kTree), std::string("declare construction preserve; ") + kDump);
}

TEST_P(CopiedTreesTest, CopiesOfTreesWithTypesEntitiesAndNamespacesKeepThem)
{
  const Case typed[] = {
    {"local:d(<c>{/r/d}</c>)", "<c><d id=d1 n=1>[t]</></>"},
  };
  const char *const dtd = "<!DOCTYPE r [<!ATTLIST d id ID #IMPLIED>]><r><d id='d1' n='1'>t</d></r>";
  expectAnswers(typed, parse(dtd), std::string("declare construction preserve; ") + kDump);
  const Case stripped[] = {
    {"local:d(<c>{/r/d}</c>)", "<c><d id=d1 n=1>[t]</></>"},
  };
  expectAnswers(stripped, parse(dtd), kDump);
  const Case entities[] = {
    {"local:d(<c>{/r/d}</c>)", "<c><d><b>[E]</>[t]</></>"},
  };
  expectAnswers(entities, parse("<!DOCTYPE r [<!ENTITY ent '<b>E</b>'>]><r><d>&ent;t</d></r>"), kDump);
  const Case namespaced[] = {
    {"local:d(<c>{/r/d}</c>)", "<c><d q:a=1><q:e>[t]</></></>"},
  };
  expectAnswers(namespaced, parse("<r xmlns:q='urn:q'><d q:a='1'><q:e>t</q:e></d></r>"), kDump);
}

INSTANTIATE_TEST_SUITE_P(Models, CopiedTreesTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
