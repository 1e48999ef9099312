// Comparisons with a number and tests of emptiness on short paths of child
// steps from one node (a for variable's node, or the focus of a
// predicate), which the Xerces DOM walks over its node index without a
// result or the items between (Node::visitSteps). On both document models,
// and under the Xerces DOM with the node index and without it, each query
// gives the answer the general evaluation gives: texts of numbers written
// several ways, NaN and infinities, texts that are no numbers, empty
// elements, mixed content, comments, processing instructions, CDATA
// sections, attributes last, positions, and elements of a schema type.
#include "XercesTestSupport.hpp"

using namespace xtest;

namespace {

class ShortPathTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

// Each a holds its values another way; the tables give one digit per a,
// in order.
const char kDoc[] = "<r>"
                    "<a><price>40</price><price>7</price></a>"
                    "<a><price> 40.00 </price></a>"
                    "<a><price>NaN</price></a>"
                    "<a><price>INF</price><price>-INF</price></a>"
                    "<a><price>4<!-- c -->1</price></a>"
                    "<a><price>1<b>2</b></price></a>"
                    "<a><price><![CDATA[50]]></price></a>"
                    "<a><?price 45?><!-- 46 --></a>"
                    "<a k='45' e=''><price k=' 12 '>3</price></a>"
                    "<a>x<b><c>45</c></b><b><c>3</c><c>60</c></b></a>"
                    "<a/>"
                    "<a><price>1e1</price><price>-0</price></a>"
                    "</r>";

// A test on $a, and per a whether it holds.
const char *const kTests[][2] = {
  // Untyped values beside a number are cast to xs:double.
  {"$a/price >= 40", "110110100000"},
  {"$a/price/text() >= 40", "110100100000"},
  {"$a/price = 40", "110000000000"},
  {"$a/price != 40", "101111101001"},
  {"$a/price < 40", "100101001001"},
  {"40 > $a/price", "100101001001"},
  {"$a/price/text() = 40.0", "110000000000"},
  {"$a/price/text() = 4e1", "110000000000"},
  {"$a/price > -1e308", "110111101001"},
  // An untyped value beside a string compares as a string.
  {"$a/price = '40'", "100000000000"},
  {"$a/price/text() = ' 40.00 '", "010000000000"},
  {"$a/price = '41'", "000010000000"},
  // Positions.
  {"$a/price[1] > 39", "110110100000"},
  {"$a/price[last()] < 8", "100100001001"},
  {"$a/price[2] < 0", "000100000000"},
  // Longer paths, and names no element has.
  {"$a/b/c > 50", "000000000100"},
  {"$a/b/c = 3", "000000000100"},
  {"$a/b/c/text() = 45", "000000000100"},
  {"$a/nothing/c = 45", "000000000000"},
  {"$a/b/nothing = 45", "000000000000"},
  // Attributes last.
  {"$a/@k = 45", "000000001000"},
  {"$a/price/@k = 12", "000000001000"},
  {"$a/@e = ''", "000000001000"},
  {"$a/@missing = 1", "000000000000"},
  // Other kinds of node.
  {"$a/comment() = ' 46 '", "000000010000"},
  {"$a/processing-instruction() = '45'", "000000010000"},
  {"$a/*/text() = 50", "000000100000"},
  {"$a/text() = 'x'", "000000000100"},
  // Emptiness.
  {"exists($a/price)", "111111101001"},
  {"empty($a/price/text())", "000000010110"},
  {"exists($a/price/@k)", "000000001000"},
  {"exists($a/@k)", "000000001000"},
  {"exists($a/b/c)", "000000000100"},
  {"exists($a/price[2])", "100100000001"},
  {"exists($a/comment())", "000000010000"},
  {"empty($a/node())", "000000000010"},
};

TEST_P(ShortPathTest, ComparisonsFromAVariableAgreeWithTheGeneralEvaluation)
{
  std::vector<std::string> queries;
  for(const auto &t : kTests)
    queries.push_back(std::string("string-join(for $a in /r/a return if (") + t[0] + ") then '1' else '0', '')");
  std::vector<Case> cases;
  for(size_t i = 0; i < queries.size(); ++i) cases.push_back(Case{queries[i].c_str(), kTests[i][1]});
  expectAnswers(cases, parse(kDoc));
}

// The same paths relative to the focus of a predicate.
TEST_P(ShortPathTest, ComparisonsFromTheFocusAgreeWithTheGeneralEvaluation)
{
  const Case cases[] = {
    {"count(/r/a[price >= 40])", "5"},
    {"count(/r/a[price/text() >= 40])", "4"},
    {"count(/r/a[price = 40])", "2"},
    {"count(/r/a[price != 40])", "8"},
    {"count(/r/a[price[last()] < 8])", "4"},
    {"count(/r/a[b/c > 50])", "1"},
    {"count(/r/a[@k = 45])", "1"},
    {"count(/r/a[price/@k = 12])", "1"},
    {"count(/r/a[price = '41'])", "1"},
    {"count(/r/a[exists(price/text())])", "9"},
    {"count(/r/a[empty(price)])", "3"},
    {"for $a in /r/a[price/text() = 50] return name($a/*)", "price"},
    // A where clause under a count, as the benchmark's queries write it.
    {"count(for $i in /r/a where $i/price/text() >= 40 return $i/price)", "6"},
    // From the document's element, and from text nodes, which have no
    // children.
    {"count(/r[a/price = 7])", "1"},
    {"count(/r/a/price/text()[price = 40])", "0"},
  };
  expectAnswers(cases, parse(kDoc));
}

// A run of child and descendant steps whose last step has a filter that
// reads neither position nor size filters the nodes of the whole run; the
// filters that do read them, and those that ask for an own attribute's
// value, filter each context node's nodes.
TEST_P(ShortPathTest, FiltersAtTheEndOfARunAgreeWithTheGeneralEvaluation)
{
  const Case cases[] = {
    {"count(/r/a/price[. >= 40])", "5"},
    {"count(/r/a/price[text() > 10])", "4"},
    {"count(/r//price[. > 10])", "6"},
    {"count(/r//c[. > 10])", "2"},
    {"count(/r/a/price[@k = ' 12 '])", "1"},
    {"count(/r/a[@k = '45'])", "1"},
    {"count(/r/a/price[exists(@k)])", "1"},
    {"count(/r/a/price[empty(text())])", "0"},
    {"count(/r/a/price[contains(., '4')])", "3"},
    {"count(/r/a/price[. = 40 or . = 7])", "3"},
    {"count(/r/a/price[. > 1 and . < 41])", "6"},
    {"count(/r/a/price[. = 'none' and error()])", "0"},
    {"count(/r/a/price[. = 7 and error()])", "!FOER0000"},
    {"count(/r/a/price[. > 45 and (. < 100, 1)])", "!FORG0006"},
    {"string-join(/r/a/price[position() = 1], ',')", "40, 40.00 ,NaN,INF,41,12,50,3,1e1"},
    {"string-join(/r/a/price[position() = last()], ',')", "7, 40.00 ,NaN,-INF,41,12,50,3,-0"},
    {"string-join(/r/a/price[. > 40]/text(), ',')", "INF,4,1,50"},
    {"string-join(/r/a[price > 40]/price/@k, ',')", ""},
    {"string-join(/r/a[price < 4]/@k, ',')", "45"},
    {"string-join(/r/a/b[c > 50]/c, ',')", "3,60"},
  };
  expectAnswers(cases, parse(kDoc));
}

// Sixty a elements, more than a run of steps reads ahead, whose prices
// take six shapes by n modulo 6: a plain text; a text with spaces after
// another child; two texts around a comment; none; a CDATA section; two
// prices after another child.
std::string longRun()
{
  std::string doc = "<r>";
  for(int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i), a = "<a n='" + n + "'>";
    switch(i % 6) {
    case 0: doc += a + "<price>" + n + "</price></a>"; break;
    case 1: doc += a + "<x/><price> " + n + ".5 </price></a>"; break;
    case 2: doc += a + "<price>" + n + "<!--c-->0</price></a>"; break;
    case 3: doc += "<a n='" + n + "'/>"; break;
    case 4: doc += a + "<price><![CDATA[" + n + "]]></price></a>"; break;
    default: doc += a + "<b>1</b><price>" + n + "</price><price>7</price></a>"; break;
    }
  }
  return doc + "</r>";
}

// A filter over a long run of steps reads ahead for the path it reads
// below each node (the run asks for what the path reaches before each
// node's turn): the nodes, their order, positions and counts after the
// filter are those of the general evaluation, also where the path
// reaches no node, another text than the one compared, or several.
TEST_P(ShortPathTest, FiltersOverLongRunsAgreeWithTheGeneralEvaluation)
{
  const Case cases[] = {
    {"count(/r/a[price/text() >= 40])", "17"},
    {"count(/r/a[price >= 40]/price)", "27"},
    {"string-join(/r/a[price > 20]/@n, ',')",
     "8,14,20,22,23,24,25,26,28,29,30,31,32,34,35,36,37,38,40,41,42,43,44,46,47,48,49,50,52,53,54,55,56,58,59"},
    {"string-join(/r/a[price/text() < 10]/@n, ',')", "0,1,2,4,5,6,7,8,11,14,17,20,23,26,29,32,35,38,41,44,47,50,53,56,59"},
    {"string((/r/a[price >= 0])[last()]/@n)", "59"},
    {"string((/r/a[price >= 0])[25]/@n)", "29"},
    {"count(/r/a[x/y = 1])", "0"},
    {"count(/r/a[nothing = 1])", "0"},
    {"sum(/r/a[price > 30]/@n)", "1148"},
    {"count(/r/a[exists(price/text())])", "50"},
    {"count(/r/a[empty(price)])", "10"},
    {"string-join(/r/a[contains(price[1], '5')]/@n, ',')", "1,5,7,13,19,25,31,35,37,43,49,50,52,53,54,55,56,58,59"},
    {"count(/r/a[b = 1][price = 7])", "10"},
    {"count(/r/a[price[2] = 7])", "10"},
    {"count(for $i in /r/a where $i/price/text() >= 40 return $i/price)", "21"},
  };
  expectAnswers(cases, parse(longRun().c_str()));
}

// Texts changed in place after a filter read them ahead are read again.
TEST_P(ShortPathTest, FiltersOverLongRunsSeeUpdatedTexts)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const std::string file = dir() + "/run.xml";
  expectFile(file);
  Node::Ptr doc = parse(longRun().c_str(), ("file://" + file).c_str());
  const char *const read = "(count(/r/a[price/text() >= 40]), string-join(/r/a[price/text() > 55]/@n, ','))";
  const char *const steps[][2] = {
    {"replace value of node /r/a[1]/price/text() with '99'", "18,0,55,56,58,59"},
    {"replace value of node /r/a[42]/price[1] with '3'", "17,0,55,56,58,59"},
    {"replace value of node /r/a[57]/price/text()[1] with '5'", "16,0,55,58,59"},
    {"replace value of node /r/a[59]/price with '1'", "15,0,55,59"},
  };
  expectAfterUpdates(read, doc, steps);
}

// The numbers of fn:number mapped over a path, bound to a variable and
// read by the aggregates, as each node's typed value gives them: plain
// decimals, other numbers, texts that are no numbers (NaN), empty
// elements, texts across a comment, CDATA sections, attributes; a node of
// several texts or of a schema type is read through its typed value.
TEST_P(ShortPathTest, NumbersMappedOverAPathAgreeWithTheTypedValues)
{
  const char *const doc = "<r><a n='3'><p>1.5</p></a><a n=' 0.5 '><p> 2 </p><p>1e1</p></a><a><p>x</p></a>"
                          "<a><p/></a><a><p><![CDATA[7]]></p></a><a><p>-INF</p></a><a><p>40</p></a></r>";
  const Case cases[] = {
    {"let $p := /r/a/p/number(.) return (string-join(for $n in $p return string($n), ','), count($p))",
     "1.5,2,10,NaN,NaN,7,-INF,40,8"},
    {"let $p := /r/a/p/number(.) return (sum($p[. = .]), count($p), max($p[. = .]))", "-INF,8,40"},
    {"let $p := /r/a/p[. = .]/number(.) return (count($p), count($p))", "8,8"},
    {"let $p := /r/a/@n/number(.) return (sum($p), avg($p))", "3.5,1.75"},
    {"for $x in /r return let $p := $x/a/p/number(.) return (max($p[. = .]), min($p))", "40,NaN"},
    {"let $p := /r/a[1]/p/number(.) return ($p + 1, $p)", "2.5,1.5"},
  };
  expectAnswers(cases, parse(doc));
  const Case mixed[] = {
    {"let $p := /r/a/p/number(.) return (string-join(for $n in $p return string($n), ','), count($p))",
     "1,45,NaN,40,4"},
    {"let $p := /r/a/p/number(.) return (sum($p[. = .]), max($p[. = .]))", "86,45"},
  };
  expectAnswers(mixed, parse("<r><a><p>1</p><p>4<b>5</b></p><p><?x 1?></p><p>4<!--c-->0</p></a></r>"));
}

// fn:number of a path from one node reads the one node the path reaches,
// as its typed value gives the number; a path of several nodes raises the
// conversion's error.
TEST_P(ShortPathTest, NumbersOfAPathFromOneNodeAgreeWithTheTypedValues)
{
  const char *const doc = "<r><a><p>1.5</p></a><a><p> 2 </p></a><a><p>x</p></a><a><p/></a><a><p>4<!--c-->0</p></a>"
                          "<a><p><![CDATA[7]]></p></a><a/><a n='3'><p>1e1</p></a><a><p>4<b>5</b></p></a></r>";
  const Case cases[] = {
    {"string-join(for $a in /r/a return string(number($a/p)), ',')", "1.5,2,NaN,NaN,40,7,NaN,10,45"},
    {"string-join(for $a in /r/a return string(number($a/@n)), ',')", "NaN,NaN,NaN,NaN,NaN,NaN,NaN,3,NaN"},
    {"string-join(for $a in /r/a order by number($a/p) descending return string(number($a/p)), ',')",
     "45,40,10,7,2,1.5,NaN,NaN,NaN"},
    {"sum(for $a in /r/a return number($a/p/text()))", "NaN"},
    {"for $a in /r return number($a/a/p)", "!XPTY0004"},
    {"for $a in /r/a[9] return (number($a/p/text()), number($a/p/b))", "4,5"},
    {"for $a in /r/a[9] return number($a/p/node())", "!XPTY0004"},
    {"for $a in /r return number($a/a[2]/p)", "2"},
    // The n-th node of such a path: the filter's one node, or none.
    {"string-join(for $a in /r/a return string(number(($a/p)[1])), ',')", "1.5,2,NaN,NaN,40,7,NaN,10,45"},
    {"for $a in /r return (number(($a/a/p)[2]), number(($a/a/p)[5]), number(($a/a/p)[20]))", "2,40,NaN"},
    {"for $a in /r return (number(($a/a/p/text())[3]), number(($a/a/p/text())[5]))", "NaN,0"},
    {"for $a in /r return (number(($a/a/@n)[1]), number(($a/a/p/b)[1]), number(($a/a)[9]))", "3,5,45"},
    {"for $a in /r/a[8] return (number(($a/@n)[1]), number(($a/@n)[2]), number(($a/p/text())[1]))", "3,NaN,10"},
  };
  expectAnswers(cases, parse(doc));
}

// A text that is no number beside a number fails its cast, and a
// comment or processing instruction (an xs:string) beside a number fails
// the comparison, as the general evaluation raises them; a comparison
// already true before such a node does not reach it.
TEST_P(ShortPathTest, ValuesThatAreNoNumbersRaiseTheErrors)
{
  const Case twice[] = {
    {"for $a in /r/a return $a/price > 1", "true,true"},
    {"for $a in /r/a return $a/price > 7", "!FORG0001"},
    {"for $a in /r/a return $a/price[2] = 5", "!FORG0001"},
    {"for $a in /r/a return $a/price = 'abc'", "true,true"},
    {"count(/r/a[price/text() > 1])", "2"},
    {"count(/r/a[price > 7])", "!FORG0001"},
  };
  expectAnswers(twice, parse("<r><a><price>5</price><price>abc</price></a><a><price>5</price><price>abc</price></a></r>"));
  const Case empty[] = {
    {"for $a in /r/a return $a/price > 1", "!FORG0001"},
    {"for $a in /r/a return $a/price = ''", "true,false"},
    {"for $a in /r/a return empty($a/price/text())", "true,false"},
    {"for $a in /r/a return exists($a/price)", "true,true"},
  };
  expectAnswers(empty, parse("<r><a><price/></a><a><price>2</price></a></r>"));
  const Case others[] = {
    {"for $a in /r/a return $a/node() = 45", "!XPTY0004"},
    {"for $a in /r/a return $a/comment() = 46", "!XPTY0004"},
    {"for $a in /r/a return $a/node() = '45'", "true"},
  };
  expectAnswers(others, parse("<r><a><?p 45?><!--46--></a></r>"));
}

// Elements validated against a schema compare by their typed values, not
// their texts; their text nodes stay untyped.
TEST_P(ShortPathTest, SchemaTypedElementsCompareByTheirTypedValues)
{
  const std::string schema =
    write("t.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                   "<xs:element name='r'><xs:complexType><xs:sequence>"
                   "<xs:element name='n' type='xs:integer' maxOccurs='unbounded'/>"
                   "<xs:element name='s' type='xs:string' maxOccurs='unbounded'/>"
                   "</xs:sequence></xs:complexType></xs:element></xs:schema>");
  const std::string prolog = "import schema default element namespace '' at 'file://" + schema + "'; ";
  const char *const value = "validate { <r><n> 0012 </n><n>7</n><s> 40 </s></r> }";
  const std::string bound = std::string("let $t := ") + value + " return ";
  const std::vector<std::string> queries = {
    bound + "$t/n = 12",
    bound + "$t/n/text() = 12",
    bound + "$t/s/text() = ' 40 '",
    bound + "($t/s = ' 40 ', $t/s = '40')",
    bound + "$t/s > 1",
    bound + "count($t[n > 10])",
    bound + "(number($t/s), number($t/n[1]), number($t/n[2]/text()))",
    bound + "(number(($t/n)[1]), number(($t/n)[2]), number(($t/s)[1]), number(($t/n)[3]))",
  };
  const char *const answers[] = {"true", "true", "true", "true,false", "!XPTY0004", "1", "40,12,7", "12,7,40,NaN"};
  std::vector<Case> cases;
  for(size_t i = 0; i < queries.size(); ++i) cases.push_back(Case{queries[i].c_str(), answers[i]});
  expectAnswers(cases, parse("<r/>"), prolog);
}

// A filter over a long run of schema-typed elements compares their typed
// values, read ahead or not.
TEST_P(ShortPathTest, FiltersOverLongRunsOfSchemaTypedElements)
{
  const std::string schema =
    write("e.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                   "<xs:element name='r'><xs:complexType><xs:sequence>"
                   "<xs:element name='e' maxOccurs='unbounded'><xs:complexType><xs:sequence>"
                   "<xs:element name='n' type='xs:integer'/><xs:element name='s' type='xs:string'/>"
                   "</xs:sequence></xs:complexType></xs:element>"
                   "</xs:sequence></xs:complexType></xs:element></xs:schema>");
  const std::string prolog = "import schema default element namespace '' at 'file://" + schema + "'; ";
  std::string value = "<r>";
  for(int i = 0; i < 40; ++i)
    value += "<e><n> 00" + std::to_string(i) + " </n><s> " + std::to_string(i % 7) + " </s></e>";
  const std::string bound = "let $t := validate { " + value + "</r> } return ";
  const std::vector<std::string> queries = {
    bound + "count($t/e[n > 10])",
    bound + "count($t/e[n/text() = 12])",
    bound + "count($t/e[s = ' 3 '])",
    bound + "count($t/e[s/text() = 3])",
    bound + "string-join($t/e[n >= 35]/s, ',')",
    bound + "count($t/e[s > 1])",
  };
  const char *const answers[] = {"29", "1", "6", "6", " 0 , 1 , 2 , 3 , 4 ", "!XPTY0004"};
  std::vector<Case> cases;
  for(size_t i = 0; i < queries.size(); ++i) cases.push_back(Case{queries[i].c_str(), answers[i]});
  expectAnswers(cases, parse("<r/>"), prolog);
}

INSTANTIATE_TEST_SUITE_P(Models, ShortPathTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
