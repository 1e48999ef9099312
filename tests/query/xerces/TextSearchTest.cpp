// fn:contains over nodes, which the Xerces DOM answers by searching the
// texts its node index places below the node instead of making the
// node's string value (Node::searchStringValue). On both document models,
// and under the DOM with the index and without it, each search answers as
// the search of the string value does: one text, texts split by child
// elements, CDATA sections and entity references (a match across them),
// comments and processing instructions left out, empty elements and
// searches, text nodes, the document node, attributes, and elements with a
// schema type.
#include "XercesTestSupport.hpp"

#include "../../../bench/query/xmark/XMarkGenerator.hpp"

using namespace xtest;

namespace {

class TextSearchTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

const char kDoc[] = "<!DOCTYPE r [<!ENTITY ent 'mid'>]>"
                    "<r><k n='1'>golden</k><k n='2'>ab<e>cd</e>ef</k><k n='3'>x<![CDATA[yz]]>w</k>"
                    "<k n='4'>a&ent;b</k><k n='5'>pq<!--rs-->tu<?pi vw?></k><k n='6'/><k n='7'><e/></k>"
                    "<k n='8' a='attr'>A<e>n</e>an</k></r>";

const Case kCases[] = {
  // One text, and texts joined across elements, CDATA and an entity.
  {"string-join(/r/k[contains(., 'old')]/@n, ',')", "1"},
  {"string-join(/r/k[contains(., 'bcde')]/@n, ',')", "2"},
  {"string-join(/r/k[contains(., 'xyzw')]/@n, ',')", "3"},
  {"string-join(/r/k[contains(., 'amidb')]/@n, ',')", "4"},
  // Comments and processing instructions are no part of the value.
  {"string-join(/r/k[contains(., 'qt')]/@n, ',')", "5"},
  {"count(/r/k[contains(., 'rs')])", "0"},
  {"count(/r/k[contains(., 'vw')])", "0"},
  // Empty elements, and the empty search, which every value holds.
  {"count(/r/k[contains(., 'a')])", "3"},
  {"count(/r/k[contains(., '')])", "8"},
  {"string-join(/r/k[not(contains(., 'a'))]/@n, ',')", "1,3,5,6,7"},
  // Matches that begin in one text and end in a later one.
  {"string-join(/r/k[contains(., 'An')]/@n, ',')", "8"},
  {"string-join(/r/k[contains(., 'nan')]/@n, ',')", "8"},
  {"count(/r/k[contains(., 'golden!')])", "0"},
  // Through string(), from a variable, and of the document node.
  {"string-join(for $k in /r/k where contains(string($k), 'cd') return $k/@n, ',')", "2"},
  {"contains(/, 'fxyz')", "true"},
  {"contains(/, 'qq')", "false"},
  // Text nodes, attributes and a count of matches below descendants.
  {"count(/r/k/text()[contains(., 'e')])", "2"},
  {"count(/r//@*[contains(., 'tt')])", "1"},
  {"count(/r//k[contains(., 'n')])", "2"},
  {"count(/r//e[contains(., 'n')])", "1"},
};

// Matches across several texts: through texts shorter than the search,
// beginning and ending inside longer ones, and near misses, for searches
// of one unit to longer than a few.
const char kSplitDoc[] = "<r><k n='1'>g<e/>o<e/>l<e/>d<e/>en</k><k n='2'>xxgo<e/>l<e/>dyy</k>"
                         "<k n='3'>go<e/>x<e/>ld</k><k n='4'>ab<e/><e/>cd<e/>e<e/>fghij<e/>k</k>"
                         "<k n='5'>ggol<e/>ggold<e/>gol</k><k n='6'>aaab</k><k n='7'>x&#x161;ay</k>"
                         "<k n='8'>abab<e/>abac</k></r>";

const Case kSplitCases[] = {
  {"string-join(/r/k[contains(., 'gold')]/@n, ',')", "1,2,5"},
  {"string-join(/r/k[contains(., 'golden')]/@n, ',')", "1"},
  {"string-join(/r/k[contains(., 'xgoldy')]/@n, ',')", "2"},
  {"string-join(/r/k[contains(., 'goxld')]/@n, ',')", "3"},
  {"count(/r/k[contains(., 'oxl')])", "1"},
  {"string-join(/r/k[contains(., 'bcdefghijk')]/@n, ',')", "4"},
  {"string-join(/r/k[contains(., 'abcdefghijk')]/@n, ',')", "4"},
  {"count(/r/k[contains(., 'abcdefghijkl')])", "0"},
  {"string-join(/r/k[contains(., 'd')]/@n, ',')", "1,2,3,4,5"},
  {"string-join(/r/k[contains(., 'lg')]/@n, ',')", "5"},
  {"string-join(/r/k[contains(., 'dgol')]/@n, ',')", "5"},
  {"count(/r/k[contains(., 'gggold')])", "0"},
  // Repeated units, and units that share their low byte with others.
  {"string-join(/r/k[contains(., 'aab')]/@n, ',')", "6"},
  {"count(/r/k[contains(., 'aaaa')])", "0"},
  {"string-join(/r/k[contains(., '&#x161;ay')]/@n, ',')", "7"},
  {"count(/r/k[contains(., 'xay')])", "0"},
  {"count(/r/k[contains(., 'x&#x101;y')])", "0"},
  {"string-join(/r/k[contains(., 'ababac')]/@n, ',')", "8"},
  {"string-join(/r/k[contains(., 'babab')]/@n, ',')", "8"},
  {"count(/r/k[contains(., 'abaa')])", "0"},
};

TEST_P(TextSearchTest, SearchesAnswerAsTheStringValues)
{
  expectAnswers(kCases, parse(kDoc));
  expectAnswers(kSplitCases, parse(kSplitDoc));
}

// Elements of more texts than the DOM's search reads in one turn
// (sixteen): forty texts apart, the same with CDATA sections among them,
// and one text longer than the units asked for ahead.
std::string manyTexts()
{
  std::string many, mixed;
  for(int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    many += "t" + n + "<e/>";
    mixed += (i % 3 == 0 ? "<![CDATA[c" + n + "]]>" : "t" + n) + "<e/>";
  }
  return "<r><k n='1'>" + many + "</k><k n='2'>" + mixed + "</k><k n='3'>" + std::string(400, 'x') +
         "gold</k><k n='4'>" + many + "</k></r>";
}

// Matches in later turns and across the turns' boundaries.
TEST_P(TextSearchTest, SearchesAcrossManyTexts)
{
  const Node::Ptr doc = parse(manyTexts());
  const Case cases[] = {
    {"string-join(/r/k[contains(., 't15t16')]/@n, ',')", "1,4"},
    {"string-join(/r/k[contains(., 'c15t16')]/@n, ',')", "2"},
    {"string-join(/r/k[contains(., '5t16')]/@n, ',')", "1,2,4"},
    {"string-join(/r/k[contains(., 't31t32')]/@n, ',')", "1,2,4"},
    {"string-join(/r/k[contains(., 't37t38t3')]/@n, ',')", "1,4"},
    {"string-join(/r/k[contains(., 't39')]/@n, ',')", "1,4"},
    {"string-join(/r/k[contains(., 'c39')]/@n, ',')", "2"},
    {"count(/r/k[contains(., 't39t40')])", "0"},
    {"string-join(/r/k[contains(., 'xxgold')]/@n, ',')", "3"},
    {"count(/r/k[contains(., 'xgolden')])", "0"},
    {"string-join(for $k in /r/k where contains(string($k), 't7t8') return $k/@n, ',')", "1,2,4"},
  };
  expectAnswers(cases, doc);
}

// Searches of the elements of a name one after the other, which the DOM
// answers while it asks for the texts of the next ones, give the answers
// of the search without the index: in document order over a generated
// site's descriptions and keywords, in reverse, two names in turn, every
// third element of a list and those of one parent name, a few elements
// near the end of a list, and the one element of a list.
TEST_P(TextSearchTest, SearchesInTurnAgree)
{
  Node::Ptr doc = parse(xmark::Generator::document(256 * 1024));
  const char *const queries[] = {
    "string-join(for $i in /site//item where contains(string($i/description), 'gold') return $i/@id, ',')",
    "count(/site//keyword[contains(., 'an')])",
    "count(/site//description[contains(., 'the')])",
    "string-join(for $d in reverse(/site//description) where contains($d, 'gold') return $d/../@id, ',')",
    "count(for $i in /site//item where contains($i/description, 'e') and contains($i/name, 'a') return $i)",
    "string-join(for $k in (/site//keyword)[position() > last() - 5] return string(contains($k, 'a')), ',')",
    "string-join(for $k in subsequence(/site//keyword, 3, 9) return string(contains($k, 'e')), ',')",
    "count((/site//text)[position() mod 3 = 1][contains(., 'gold')])",
    "count(/site//mail/text[contains(., 'the')])",
    "contains(/site/regions, 'gold')",
    "contains(/site/people, 'zzzz')",
  };
  expectAgreement(queries, doc);
}

// Texts an update changed after a search read the index are read afresh.
TEST_P(TextSearchTest, SearchesSeeUpdatedTexts)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const std::string file = dir() + "/many.xml";
  expectFile(file);
  const Node::Ptr doc = parse(manyTexts().c_str(), ("file://" + file).c_str());
  const char *const steps[][2] = {
    {"replace value of node /r/k[3]/text() with 'a gold'", "3"},
    {"replace value of node (/r/k[1]/text())[17] with 'go'", "3"},
    {"insert node text {'ld'} after (/r/k[1]/e)[17]", "1,3"},
  };
  expectAfterUpdates("string-join(/r/k[contains(., 'gold')]/@n, ',')", doc, steps);
}

// An element of a simple schema type has a typed value of that type: a
// date is no string to search (XPTY0004) while its string value is, and a
// string's whitespace is kept.
TEST_P(TextSearchTest, SchemaTypedElementsKeepTheirValues)
{
  const std::string schema =
    write("t.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                   "<xs:element name='r'><xs:complexType><xs:sequence>"
                   "<xs:element name='d' type='xs:date' maxOccurs='unbounded'/>"
                   "<xs:element name='s' type='xs:string'/>"
                   "</xs:sequence></xs:complexType></xs:element></xs:schema>");
  const std::string prolog = "import schema default element namespace '' at 'file://" + schema +
                             "'; let $v := validate { <r><d>2001-02-03</d><s> sp </s></r> } ";
  const Case cases[] = {
    {"return contains($v/d, '02-03')", "!XPTY0004"},
    {"return contains(string($v/d), '2001')", "true"},
    {"return contains($v/s, ' sp ')", "true"},
    {"return contains(string($v), '03 sp')", "true"},
  };
  expectAnswers(cases, parse("<r/>"), prolog);
}

INSTANTIATE_TEST_SUITE_P(Models, TextSearchTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
