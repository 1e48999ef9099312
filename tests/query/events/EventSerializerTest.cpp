// The exact text that EventSerializer writes for event scripts.
#include <gtest/gtest.h>

#include "EventScript.hpp"

using namespace ev;

namespace {

// The flags are set by position, so a case that changes a later one has to spell out those before
// it: DeclarationsOff gives false, true, false.
struct SerializerCase {
  const char *name;
  std::vector<Ev> script;
  std::string expected;
  bool newlines = false;
  bool selfClosing = true;
  bool declarations = true;
};

void PrintTo(const SerializerCase &c, std::ostream *os) { *os << c.name; }

// The line feed belongs to the declaration and is written even with newlines off.
const char *const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::vector<SerializerCase> serializerCases()
{
  std::vector<SerializerCase> c;
  // Whether a start tag ends in > or /> is known only at the next event that is not an attribute
  // or namespace, so the serializer has to leave the tag open until then.
  c.push_back({"EmptyElementSelfCloses", {se(u"a"), ee(u"a")}, "<a/>"});
  c.push_back({"EmptyElementWithoutSelfClosing", {se(u"a"), ee(u"a")}, "<a></a>", false, false});
  c.push_back({"AttributeAndText",
               {se(u"a"), attr(nullptr, nullptr, u"x", u"1"), text(u"text"), ee(u"a")},
               "<a x=\"1\">text</a>"});
  c.push_back({"ChildElementClosesStartTag",
               {se(u"a"), se(u"b"), ee(u"b"), ee(u"a")}, "<a><b/></a>"});
  // Declarations and attributes come out in event order. The null prefix gives xmlns="d", the null
  // URI gives xmlns:q="".
  c.push_back({"PrefixedNamesAndDeclarations",
               {se(u"p", u"u", u"a"), ns(u"p", u"u"), ns(nullptr, u"d"), ns(u"q", nullptr),
                attr(u"p", u"u", u"x", u"1"), ee(u"p", u"u", u"a")},
               "<p:a xmlns:p=\"u\" xmlns=\"d\" xmlns:q=\"\" p:x=\"1\"/>"});
  // The serializer does not match end tags with start tags: it writes the prefix it is given, even
  // where that is not well-formed. NSFixupFilter is what repeats the start prefix.
  c.push_back({"EndTagUsesEndEventPrefix",
               {se(u"p", u"u", u"a"), text(u"t"), ee(u"q", u"u", u"a")}, "<p:a>t</q:a>"});
  c.push_back({"DocumentDeclarationAndLineFeed",
               {sd(), se(u"a"), ee(u"a"), ed()}, std::string(kDecl) + "<a/>"});
  c.push_back({"DeclarationsOff", {sd(), se(u"a"), ee(u"a"), ed()}, "<a/>", false, true, false});
  c.push_back({"TwoDocumentsTwoDeclarations",
               {sd(), se(u"a"), ee(u"a"), ed(), sd(), ed()},
               std::string(kDecl) + "<a/>" + kDecl});
  // Outside an element there is no start tag to write into, so the attribute is shown with its URI
  // in braces, and the prefix p is dropped.
  c.push_back({"FreeStandingAttribute", {attr(u"p", u"u", u"x", u"1")}, "{u}x=\"1\""});
  c.push_back({"FreeStandingAttributeNoNamespace", {attr(nullptr, nullptr, u"x", u"1")}, "x=\"1\""});
  c.push_back({"FreeStandingNamespaceNodes", {ns(u"p", u"u"), ns(nullptr, u"u")}, "[p=\"u\"][=\"u\"]"});
  // An empty value still leaves the space after the target.
  c.push_back({"ProcessingInstructions", {pi(u"t", u""), pi(u"t", u"v")}, "<?t ?><?t v?>"});
  c.push_back({"Comment", {se(u"a"), comment(u"c"), ee(u"a")}, "<a><!--c--></a>"});
  // The serializer puts nothing between atomic values; the spaces come from ContentSequenceFilter
  // when that is in use.
  c.push_back({"AtomicsBackToBack", {atomic(u"1"), atomic(u"2")}, "12"});
  c.push_back({"AtomicsWithNewlines", {atomic(u"1"), atomic(u"2")}, "1\n2\n", true});
  // The document counts as one item: nothing is added after </b>, which is inside it, and one line
  // feed follows </a> when the document ends. After that each free-standing item gets its own.
  c.push_back({"NewlinesOnlyAfterTopLevelItems",
               {sd(), se(u"a"), se(u"b"), text(u"t"), ee(u"b"), ee(u"a"), ed(),
                se(u"c"), ee(u"c"), text(u"t"), comment(u"c"), pi(u"t", u"v"),
                attr(nullptr, u"u", u"x", u"1"), ns(u"p", u"u")},
               std::string(kDecl) + "<a><b>t</b></a>\n<c/>\nt\n<!--c-->\n<?t v?>\n{u}x=\"1\"\n[p=\"u\"]\n", true});
  // Three of the six characters are written, so the length counts and not the terminator.
  c.push_back({"TextWithLength", {se(u"a"), textn(u"abcdef", 3), ee(u"a")}, "<a>abc</a>"});
  // The quote stays as it is in text but becomes &quot; in the attribute case that follows.
  // Namespace URIs are escaped like attribute values.
  c.push_back({"TextEscapes", {se(u"a"), text(u"a<b&c>d\"e"), ee(u"a")}, "<a>a&lt;b&amp;c&gt;d\"e</a>"});
  c.push_back({"AttributeValueEscapes",
               {se(u"a"), attr(nullptr, nullptr, u"x", u"<&\""), ns(u"p", u"a&b"), ee(u"a")},
               "<a x=\"&lt;&amp;&quot;\" xmlns:p=\"a&amp;b\"/>"});
  // An atomic value is data: markup characters in it must not become markup.
  c.push_back({"AtomicValueIsEscaped", {atomic(u"<x/>&y")}, "&lt;x/&gt;&amp;y"});
  return c;
}

class SerializerTest : public ::testing::TestWithParam<SerializerCase> {};

TEST_P(SerializerTest, WritesExactText)
{
  const SerializerCase &c = GetParam();
  Utf8Output out;
  // The options are set before the first event, since the declaration is written as soon as a
  // document starts.
  out.serializer.addNewlines(c.newlines);
  out.serializer.useSelfClosingElement(c.selfClosing);
  out.serializer.addXMLDeclarations(c.declarations);
  play(&out.serializer, c.script);
  // The closing end event adds no text of its own, so the expected strings say nothing of it.
  play(&out.serializer, {end()});
  EXPECT_EQ(out.text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, SerializerTest, ::testing::ValuesIn(serializerCases()),
                         [](const ::testing::TestParamInfo<SerializerCase> &i) { return std::string(i.param.name); });

// Characters the output encoding cannot hold become character references in
// text, attribute values and atomic values.
TEST(SerializerEncoding, UnrepresentableCharactersBecomeReferences)
{
  // ASCII stops at U+007F, so U+00E9 and U+20AC cannot be written directly. The references use
  // upper-case hexadecimal.
  Utf8Output out("US-ASCII", "1.0");
  play(&out.serializer, {se(u"a"), attr(nullptr, nullptr, u"x", u"\u00e9"), text(u"\u00e9"), ee(u"a"),
                         atomic(u"\u20ac")});
  EXPECT_EQ(out.text(), "<a x=\"&#xE9;\">&#xE9;</a>&#x20AC;");
}

// A character reference is not allowed inside a name, so there is no way to write this element and
// the serializer has to fail.
TEST(SerializerEncoding, UnrepresentableCharacterInMarkupThrows)
{
  Utf8Output out("US-ASCII", "1.0");
  // The start event alone must throw; no end event is sent.
  EXPECT_ANY_THROW(play(&out.serializer, {se(u"\u00e9")}));
}

// The encoding is checked when the serializer is constructed and not at the first event.
TEST(SerializerEncoding, UnknownEncodingFailsConstruction)
{
  xercesc::MemBufFormatTarget target;
  EXPECT_ANY_THROW(EventSerializer("no-such-encoding", "1.0", &target));
}

// The default form writes UTF-16 in the machine's byte order, with version
// 1.1 in its declaration.
TEST(SerializerEncoding, DefaultIsUtf16Version11)
{
  // Declared outside the block, so the bytes can still be read after the serializer is destroyed.
  xercesc::MemBufFormatTarget target;
  {
    EventSerializer s(&target);
    play(&s, {sd(), se(u"a"), ee(u"a"), ed(), end()});
  }
  // A u"" literal has the machine's own byte order, so the comparison holds on little-endian and
  // big-endian machines. No byte order mark is expected in front.
  std::u16string expected = u"<?xml version=\"1.1\" encoding=\"UTF-16\"?>\n<a/>";
  std::u16string got((const char16_t *)target.getRawBuffer(), target.getLen() / 2);
  // Halving the length above would hide a stray last byte, so the length is checked to be even.
  EXPECT_EQ(target.getLen() % 2, 0u);
  EXPECT_EQ(got, expected);
}

}
