// The event filters: what reaches the next handler for event scripts.
#include <gtest/gtest.h>

#include "EventScript.hpp"
#include "events/ContentSequenceFilter.hpp"
#include "events/NSFixupFilter.hpp"
#include "events/NoInheritFilter.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

using namespace ev;

namespace {

// The expected text is in Recorder notation for the first two filters and is serialized XML for
// NSFixupFilter.
struct FilterCase {
  const char *name;
  std::vector<Ev> script;
  std::string expected;
};

// Makes GoogleTest print the case name in messages rather than the raw bytes of the struct.
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

// Shared by the three suites. GoogleTest requires these names to be unique within a suite and made
// of letters and digits.
std::string caseName(const ::testing::TestParamInfo<FilterCase> &i) { return i.param.name; }

// ---------------------------------------------------------------------------
// ContentSequenceFilter

std::vector<FilterCase> contentCases()
{
  // The flag records that the last event was an atomic value. Atomic 1 goes out as a text and sets
  // it; atomic 2 finds it set, so a text holding one space is sent before "2". The space is an
  // event of its own and is not joined to a value. In the last case the document events vanish
  // without clearing the flag, so 1 and 2 still get their space although a document ended between
  // them.
  return {
    {"AdjacentAtomicsGetOneSpace", {atomic(u"1"), atomic(u"2"), atomic(u"3")},
     "\"1\" \" \" \"2\" \" \" \"3\""},
    {"TextClearsTheFlag", {atomic(u"1"), text(u"x"), atomic(u"2")}, "\"1\" \"x\" \"2\""},
    {"NodeEventsClearTheFlag",
     {atomic(u"1"), se(u"a"), ee(u"a"), atomic(u"2"), comment(u"c"), atomic(u"3"), pi(u"t", u"v"),
      atomic(u"4")},
     "\"1\" <a </a> \"2\" !c \"3\" ?t=v \"4\""},
    {"AttributeAndNamespaceClearTheFlag",
     {atomic(u"1"), attr(nullptr, nullptr, u"x", u"v"), atomic(u"2"), ns(u"p", u"u"), atomic(u"3")},
     "\"1\" @x=v \"2\" ns:p=u \"3\""},
    // An element end keeps the flag: the atomics around it are adjacent.
    {"ElementEndKeepsTheFlag", {se(u"a"), atomic(u"1"), ee(u"a"), atomic(u"2")},
     "<a \"1\" </a> \" \" \"2\""},
    {"DocumentEventsAndEndSwallowed", {sd(), atomic(u"1"), ed(), atomic(u"2"), end()},
     "\"1\" \" \" \"2\""},
  };
}

class ContentSequenceFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ContentSequenceFilterTest, PassesOn)
{
  // Declared before the filter, which keeps a pointer to it.
  Recorder rec;
  ContentSequenceFilter filter(&rec);
  play(&filter, GetParam().script);
  // The comparison covers the whole stream, so an event that should have been swallowed also fails
  // the case.
  EXPECT_EQ(rec.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ContentSequenceFilterTest, ::testing::ValuesIn(contentCases()), caseName);

// ---------------------------------------------------------------------------
// NoInheritFilter

std::vector<FilterCase> noInheritCases()
{
  // Prefixes bound on the outermost element are undeclared on its children unless the child binds
  // or uses them. The filter has to wait for the child's attributes and namespaces: in
  // UndeclarationBeforeFirstContent p is undeclared after @x=1 and before the text, since a later
  // attribute might have used p. In ParentNamePrefixAndAttributePrefixCount p and q count, while r
  // has no URI and does not. Deeper levels are passed on unchanged, and a document start takes up
  // a level: there a is already the child and b the grandchild, so b gets nothing.
  return {
    {"ChildUndeclaresParentPrefixBeforeItsEnd",
     {se(u"a"), ns(u"p", u"u"), se(u"b"), ee(u"b"), ee(u"a")},
     "<a ns:p=u <b ns:p=~ </b> </a>"},
    {"UndeclarationBeforeFirstContent",
     {se(u"a"), ns(u"p", u"u"), se(u"b"), attr(nullptr, nullptr, u"x", u"1"), text(u"t"), ee(u"b"), ee(u"a")},
     "<a ns:p=u <b @x=1 ns:p=~ \"t\" </b> </a>"},
    {"ChildDeclaringThePrefixItselfGetsNone",
     {se(u"a"), ns(u"p", u"u"), se(u"b"), ns(u"p", u"v"), ee(u"b"), ee(u"a")},
     "<a ns:p=u <b ns:p=v </b> </a>"},
    {"ChildUsingThePrefixGetsNone",
     {se(u"a"), ns(u"p", u"u"), se(u"p", u"u", u"b"), ee(u"p", u"u", u"b"), ee(u"a")},
     "<a ns:p=u <p:b{u} </p:b{u}> </a>"},
    {"ParentNamePrefixAndAttributePrefixCount",
     {se(u"p", u"u", u"a"), attr(u"q", u"v", u"x", u"1"), attr(u"r", nullptr, u"y", u"1"),
      se(u"b"), ee(u"b"), ee(u"p", u"u", u"a")},
     "<p:a{u} @q:x{v}=1 @r:y=1 <b ns:p=~ ns:q=~ </b> </p:a{u}>"},
    {"ChildAttributePrefixCounts",
     {se(u"a"), ns(u"p", u"u"), se(u"b"), attr(u"p", u"u", u"x", u"1"), ee(u"b"), ee(u"a")},
     "<a ns:p=u <b @p:x{u}=1 </b> </a>"},
    {"GrandchildrenGetNothing",
     {se(u"a"), ns(u"p", u"u"), se(u"b"), ns(u"p", u"u"), se(u"c"), ee(u"c"), ee(u"b"), ee(u"a")},
     "<a ns:p=u <b ns:p=u <c </c> </b> </a>"},
    {"UnusedParentUndeclarationDoesNotCount",
     {se(u"a"), ns(u"p", nullptr), se(u"b"), ee(u"b"), ee(u"a")},
     "<a ns:p=~ <b </b> </a>"},
    {"EachChildDecidesForItself",
     {se(u"a"), ns(u"p", u"u"), se(u"b"), ns(u"p", u"u"), ee(u"b"), se(u"c"), ee(u"c"), ee(u"a")},
     "<a ns:p=u <b ns:p=u </b> <c ns:p=~ </c> </a>"},
    {"DefaultNamespaceUndeclaredByPrefixedChild",
     {se(nullptr, u"u", u"a"), se(u"p", u"v", u"b"), ee(u"p", u"v", u"b"), ee(nullptr, u"u", u"a")},
     "<a{u} <p:b{v} ns:=~ </p:b{v}> </a{u}>"},
    {"DocumentCountsAsALevel",
     {sd(), se(u"a"), ns(u"p", u"u"), se(u"b"), ee(u"b"), ee(u"a"), ed()},
     "doc( <a ns:p=u <b </b> </a> )doc"},
  };
}

class NoInheritFilterTest : public ::testing::TestWithParam<FilterCase> {};

// Uses Recorder and not the serializer, so the position of an undeclaration among the attributes
// can be seen, and a null URI shows as ~.
TEST_P(NoInheritFilterTest, PassesOn)
{
  // The memory manager comes first so that it outlives the filter that was given its address.
  XPath2MemoryManagerImpl mm;
  Recorder rec;
  // A new filter for each case, so no prefixes or levels carry over from another script.
  NoInheritFilter filter(&rec, &mm);
  play(&filter, GetParam().script);
  EXPECT_EQ(rec.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, NoInheritFilterTest, ::testing::ValuesIn(noInheritCases()), caseName);

// ---------------------------------------------------------------------------
// NSFixupFilter, through the serialiser

std::vector<FilterCase> fixupCases()
{
  // A declaration is written when the prefix is not yet bound to that URI in scope. If the same
  // element already binds the prefix to another URI, the attribute gets a new one: p for v on an
  // element p in u becomes p_1, or p_2 where p_1 is in scope. A binding further out does not clash
  // and is simply redeclared. Explicit declarations that contradict the element or an earlier
  // attribute are dropped, and they must not enter the scope: in DroppedConflictIsNotInScope the
  // child in v would otherwise lose its xmlns:p="v".
  return {
    {"DeclaresElementNamespace", {se(u"p", u"u", u"a"), ee(u"p", u"u", u"a")}, "<p:a xmlns:p=\"u\"/>"},
    {"DropsRepeatedDeclaration",
     {se(u"p", u"u", u"a"), ns(u"p", u"u"), ee(u"p", u"u", u"a")}, "<p:a xmlns:p=\"u\"/>"},
    {"ChildrenInScopeOrRedeclared",
     {se(u"p", u"u", u"a"), se(u"p", u"u", u"b"), ee(u"p", u"u", u"b"), se(u"p", u"v", u"c"),
      ee(u"p", u"v", u"c"), ee(u"p", u"u", u"a")},
     "<p:a xmlns:p=\"u\"><p:b/><p:c xmlns:p=\"v\"/></p:a>"},
    {"UndeclaresDefaultForNoNamespaceChild",
     {se(nullptr, u"u", u"a"), se(u"b"), ee(u"b"), ee(nullptr, u"u", u"a")},
     "<a xmlns=\"u\"><b xmlns=\"\"/></a>"},
    {"NoUndeclarationWithoutDefault", {se(u"a"), se(u"b"), ee(u"b"), ee(u"a")}, "<a><b/></a>"},
    {"ClashingAttributePrefixRenamed",
     {se(u"p", u"u", u"a"), attr(u"p", u"v", u"x", u"1"), ee(u"p", u"u", u"a")},
     "<p:a xmlns:p=\"u\" xmlns:p_1=\"v\" p_1:x=\"1\"/>"},
    {"RenameSkipsPrefixInScope",
     {se(u"r"), ns(u"p_1", u"w"), se(u"p", u"u", u"a"), attr(u"p", u"v", u"x", u"1"),
      ee(u"p", u"u", u"a"), ee(u"r")},
     "<r xmlns:p_1=\"w\"><p:a xmlns:p=\"u\" xmlns:p_2=\"v\" p_2:x=\"1\"/></r>"},
    {"AttributePrefixBoundFurtherOutIsRedeclared",
     {se(u"p", u"u", u"a"), se(u"b"), attr(u"p", u"v", u"x", u"1"), ee(u"b"), ee(u"p", u"u", u"a")},
     "<p:a xmlns:p=\"u\"><b xmlns:p=\"v\" p:x=\"1\"/></p:a>"},
    {"AttributeInNoNamespaceOrXmlNeedsNoDeclaration",
     {se(u"a"), attr(nullptr, nullptr, u"x", u"1"), attr(u"xml", u"http://www.w3.org/XML/1998/namespace",
                                                          u"lang", u"en"), ee(u"a")},
     "<a x=\"1\" xml:lang=\"en\"/>"},
    {"XmlPrefixNeverDeclared",
     {se(u"a"), ns(u"xml", u"http://www.w3.org/XML/1998/namespace"), ee(u"a")}, "<a/>"},
    // A parser takes <xmlns:p/> and names it in the xmlns namespace; a
    // declaration of xmlns would make the output unreadable.
    {"XmlnsPrefixOfItsOwnNamespaceNeverDeclared",
     {se(u"xmlns", u"http://www.w3.org/2000/xmlns/", u"p"), ee(u"xmlns", u"http://www.w3.org/2000/xmlns/", u"p")},
     "<xmlns:p/>"},
    {"EndTagRepeatsStartPrefix",
     {se(u"p", u"u", u"a"), text(u"t"), ee(u"q", u"u", u"a")}, "<p:a xmlns:p=\"u\">t</p:a>"},
    {"FreeStandingItemsPassUnchanged",
     {attr(u"p", u"u", u"x", u"1"), ns(u"q", u"v")}, "{u}x=\"1\"[q=\"v\"]"},
    {"SiblingDeclaresAgain",
     {se(u"r"), se(u"p", u"u", u"a"), ee(u"p", u"u", u"a"), se(u"p", u"u", u"b"), ee(u"p", u"u", u"b"),
      ee(u"r")},
     "<r><p:a xmlns:p=\"u\"/><p:b xmlns:p=\"u\"/></r>"},
    {"DeclarationInScopeDroppedInDescendant",
     {se(u"a"), ns(u"p", u"u"), se(u"b"), ns(u"p", u"u"), ee(u"b"), ee(u"a")},
     "<a xmlns:p=\"u\"><b/></a>"},
    // A declaration of p for v on an element named in p's namespace u must be
    // dropped; the descendant in v then still needs its own declaration.
    {"DroppedConflictIsNotInScope",
     {se(u"p", u"u", u"a"), ns(u"p", u"v"), se(u"p", u"v", u"b"), ee(u"p", u"v", u"b"),
      ee(u"p", u"u", u"a")},
     "<p:a xmlns:p=\"u\"><p:b xmlns:p=\"v\"/></p:a>"},
    {"DroppedConflictAfterAttributeIsNotInScope",
     {se(u"a"), attr(u"p", u"v", u"x", u"1"), ns(u"p", u"u"), se(u"p", u"u", u"b"), ee(u"p", u"u", u"b"),
      ee(u"a")},
     "<a xmlns:p=\"v\" p:x=\"1\"><p:b xmlns:p=\"u\"/></a>"},
    {"DroppedUndeclarationIsNotInScope",
     {se(u"p", u"u", u"a"), ns(u"p", nullptr), se(u"p", u"u", u"b"), ee(u"p", u"u", u"b"),
      ee(u"p", u"u", u"a")},
     "<p:a xmlns:p=\"u\"><p:b/></p:a>"},
    // An unprefixed attribute is in no namespace whatever the default
    // namespace, so one in a namespace always gets a prefix.
    {"UnprefixedAttributeInNamespaceGetsPrefix",
     {se(u"a"), attr(nullptr, u"v", u"x", u"1"), ee(u"a")},
     "<a xmlns:ns_1=\"v\" ns_1:x=\"1\"/>"},
    {"UnprefixedAttributeUnderSameDefault",
     {se(nullptr, u"v", u"a"), attr(nullptr, u"v", u"x", u"1"), ee(nullptr, u"v", u"a")},
     "<a xmlns=\"v\" xmlns:ns_1=\"v\" ns_1:x=\"1\"/>"},
    {"DocumentLevelsBalance",
     {sd(), se(u"p", u"u", u"a"), ee(u"p", u"u", u"a"), ed(), sd(), se(u"p", u"u", u"a"),
      ee(u"p", u"u", u"a"), ed()},
     "<p:a xmlns:p=\"u\"/><p:a xmlns:p=\"u\"/>"},
  };
}

// The cases go through the real serializer, so they check the markup a reader would get and not
// the order of the filter's events.
class NSFixupFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NSFixupFilterTest, Serialises)
{
  // Declared before the filter and the output, so it is destroyed after them.
  XPath2MemoryManagerImpl mm;
  Utf8Output out;
  // Without this the documents in DocumentLevelsBalance would each start with an XML declaration.
  out.serializer.addXMLDeclarations(false);
  {
    // The inner block destroys the filter before the text is read, while the serializer it writes
    // to is still alive.
    NSFixupFilter filter(&out.serializer, &mm);
    play(&filter, GetParam().script);
    // The end event is sent through the filter and not straight to the serializer, so the whole
    // chain sees it.
    play(&filter, {end()});
  }
  // End tags are compared as well: in EndTagRepeatsStartPrefix the script ends the element with q,
  // and the filter has to hand p to the serializer.
  EXPECT_EQ(out.text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, NSFixupFilterTest, ::testing::ValuesIn(fixupCases()), caseName);

}
