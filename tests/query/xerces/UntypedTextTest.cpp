// Values of text nodes, untyped attributes and untyped elements that the
// comparisons, fn:number and atomization read in place. On both document
// models, and under the Xerces DOM with the document's node index and
// without it, each query gives the answer its typed value gives: elements
// of one text, of none, of several (mixed content, comments, CDATA
// sections, entity references, more descendants than are looked at), and
// elements of a schema type, whose typed value is not their text.
#include "XercesTestSupport.hpp"

#include <algorithm>

#include "ast/XQStep.hpp"

using namespace xtest;

namespace {

class UntypedTextTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

// Nine elements p of numbers, each written another way, and two s whose
// texts are no numbers.
const char kDoc[] = "<!DOCTYPE r [<!ENTITY five '5'>]>"
                    "<r>"
                    "<p>290.17</p>"
                    "<p>12</p>"
                    "<p> 7 </p>"
                    "<p>1<!-- c -->2</p>"
                    "<p><![CDATA[40]]></p>"
                    "<p>4<b>5</b></p>"
                    "<p><b><i>6</i></b></p>"
                    "<p>&five;</p>"
                    "<p><b>1</b><b>2</b><b>3</b><b>4</b><b>5</b></p>"
                    "<s/><s>x</s>"
                    "<q n='3' m=' 8 ' e=''/>"
                    "</r>";

const Case kCases[] = {
  // Comparisons with a number, each element's text as its value.
  {"string-join(for $p in /r/p return string(count($p[. > 10])), '')", "110111001"},
  {"count(/r/p[. = 7])", "1"},
  {"count(/r/p[. >= 40])", "4"},
  {"count(/r/p[. != 12])", "7"},
  {"count(/r/p/text()[. < 13])", "6"},
  {"count(/r/p[b/i = 6])", "1"},
  // Comparisons with a string.
  {"count(/r/s[. = ''])", "1"},
  {"count(/r/p[. = '12'])", "2"},
  {"count(/r/s[. = 'x'])", "1"},
  // fn:number.
  {"string-join(for $p in (/r/p, /r/s) return string(number($p)), ',')", "290.17,12,7,12,40,45,6,5,12345,NaN,NaN"},
  {"sum(/r/p[position() <= 3]/number(.))", "309.17"},
  {"sum(for $t in /r/p/text() return number($t))", "361.17"},
  // Typed values and their kind.
  {"data(/r/p[4]) instance of xs:untypedAtomic", "true"},
  {"string-join(for $p in /r/p return string(data($p)), ',')", "290.17,12, 7 ,12,40,45,6,5,12345"},
  {"data(/r/s[1]) = ''", "true"},
  // Attributes.
  {"count(/r/q[@n = 3])", "1"},
  {"number(/r/q/@m) + 1", "9"},
  {"count(/r/q[@e = ''])", "1"},
  {"string(number(/r/q/@e))", "NaN"},
  {"count(/r/q[@missing = 1])", "0"},
  // Constructed documents, their elements annotated xs:anyType (mode
  // preserve) or none (mode strip, the index then telling it).
  {"let $d := document { <e>4<b>5</b></e> } return (number($d/e), contains($d/e, '45'), $d/e = '45')",
   "45,true,true"},
  {"declare construction strip; let $d := document { <e>4<b>5</b></e>, <f> 7 </f> } "
   "return (number($d/e), contains($d/e, '45'), number($d/f), $d/f = ' 7 ')",
   "45,true,7,true"},
};

TEST_P(UntypedTextTest, ValuesReadInPlaceAgreeWithTheTypedValues)
{
  Node::Ptr doc = parse(kDoc);
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const Case &c : kCases) EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// Elements validated against a schema have typed values of their types,
// which are not their texts: a comparison or fn:number reads them so.
TEST_P(UntypedTextTest, SchemaTypedElementsKeepTheirTypedValues)
{
  const std::string schema = write("t.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                                            "<xs:element name='tok' type='xs:token'/>"
                                            "<xs:element name='n' type='xs:integer'/></xs:schema>");
  const std::string prolog = "import schema default element namespace '' at 'file://" + schema + "'; ";
  const Case cases[] = {
    {"let $t := validate { <tok>  a   b  </tok> } return $t = 'a b'", "true"},
    {"let $t := validate { <tok>  a   b  </tok> } return string-length(data($t))", "3"},
    {"let $t := validate { <n> 0012 </n> } return ($t = 12, data($t) instance of xs:integer)", "true,true"},
    {"let $t := validate { <n> 0012 </n> } return number($t) + 1", "13"},
    // A whole document built with its index and annotations: its
    // elements' types are read, not their texts.
    {"let $d := validate { document { <tok>  a   b  </tok> } } "
     "return ($d/tok = 'a b', string-length(data($d/tok)), contains($d/tok, 'a b'))",
     "true,3,true"},
    {"let $d := validate { document { <n> 0012 </n> } } return (number($d/n) + 1, $d/n = 12)", "13,true"},
  };
  Node::Ptr doc = parse("<r/>");
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const Case &c : cases)
      EXPECT_EQ(c.answer, answer(prolog + c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// After an update the texts are read again: no value read before it is
// given for a text that changed.
TEST_P(UntypedTextTest, UpdatedTextsAreReadAfresh)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const std::string file = dir() + "/texts.xml";
  expectFile(file);
  Node::Ptr doc = parse("<r><p>1</p><p>2</p><q n='3'/></r>", ("file://" + file).c_str());
  const char *const read = "(sum(/r/p/number(.)), count(/r/p[. > 1]), number(/r/q/@n))";
  const char *const steps[][2] = {
    {"replace value of node /r/p[1] with '10'", "12,2,3"},
    {"replace value of node /r/p[2]/text() with '20'", "30,2,3"},
    {"replace value of node /r/q/@n with '4'", "30,2,4"},
    {"insert node <b>5</b> into /r/p[1]", "125,2,4"},
    {"delete node /r/p[1]/text()", "25,2,4"},
  };
  expectAfterUpdates(read, doc, steps);
}

// The typed value of an untyped attribute keeps the text it was read from
// after an update made the index it came from stale and the index was
// made again.
TEST_P(UntypedTextTest, AttributeValuesOutliveTheirIndex)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const Vintrel::Language update = static_cast<Vintrel::Language>(Vintrel::XQUERY | Vintrel::UPDATE);
  const std::string file = dir() + "/kept.xml";
  expectFile(file);
  Node::Ptr doc = parse("<r><q n='3' m='four'/></r>", ("file://" + file).c_str());
  const std::vector<Node::Ptr> q = axis(axis(doc, XQStep::CHILD)[0], XQStep::CHILD);
  ASSERT_EQ(1u, q.size());
  std::vector<Sequence> kept;
  for(const Node::Ptr &attr : axis(q[0], XQStep::ATTRIBUTE)) kept.push_back(attr->dmTypedValue(dc()));
  ASSERT_EQ(2u, kept.size());
  EXPECT_EQ("", answer("for $a in //q/@* return replace value of node $a with 'changed'", doc, update));
  EXPECT_EQ("changed,changed", answer("string-join(//q/@*, ',')", doc));
  std::vector<std::string> texts;
  for(const Sequence &v : kept) texts.push_back(narrow(u16(v.first()->asString(dc()))));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ((std::vector<std::string>{"3", "four"}), texts);
}

INSTANTIATE_TEST_SUITE_P(Models, UntypedTextTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
