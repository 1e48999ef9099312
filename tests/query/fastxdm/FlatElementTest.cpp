// FastXDMDocument::flatAttribute and endFlatElement against the events
// they stand for: a constructed element built through them must leave
// exactly the records, links, names, types, texts and parents that
// startElementEvent, attributeEvent, endElementEvent and endEvent leave,
// whether it is finished in place (a record of content or none, its first
// block) or not (several records of content, names or attributes past the
// first block).
#include "FastXDMTestSupport.hpp"

#include <string>
#include <vector>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "fastxdm/FastXDMDocument.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "memory/XPath2MemoryManager.hpp"

using namespace fxtest;

namespace {

const XMLCh *const xs = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

struct Attr {
  const XMLCh *prefix, *uri, *localName;
  std::u16string value;
};

struct Shape {
  const char *what;
  const XMLCh *prefix, *uri, *localName;
  std::vector<Attr> attrs;
  // Text events of the content, in order.
  std::vector<std::u16string> texts;
  const XMLCh *typeName;
  // A child element after the texts.
  bool child = false;
};

class FlatElementTest : public FastXDMTest
{
protected:
  // The element of `s` in a document as buildFlat makes it, through the
  // flat steps or through the events.
  std::string build(const Shape &s, bool flat)
  {
    const unsigned int attributes = s.attrs.empty() ? 0 : static_cast<unsigned int>(s.attrs.size() + 1);
    FastXDMDocument::Ptr d =
      FastXDMDocument::create(s.texts.empty() && !s.child ? 2 : 3, attributes, 0, dc()->getMemoryManager());
    d->startElementEvent(s.prefix, s.uri, s.localName);
    for(const Attr &a : s.attrs) {
      if(flat)
        d->flatAttribute(a.prefix, a.uri, a.localName, a.value.c_str());
      else
        d->attributeEvent(a.prefix, a.uri, a.localName, a.value.c_str(), xs, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
    }
    for(const std::u16string &t : s.texts) d->textEvent(t.c_str());
    if(s.child) {
      d->startElementEvent(nullptr, nullptr, u"c");
      d->endElementEvent(nullptr, nullptr, u"c", xs, u"anyType");
    }
    if(flat)
      d->endFlatElement(xs, s.typeName);
    else {
      d->endElementEvent(s.prefix, s.uri, s.localName, xs, s.typeName);
      d->endEvent();
    }
    return dumpRecords(*d.get());
  }
};

TEST_F(FlatElementTest, FlatStepsStoreWhatTheEventsStore)
{
  const std::u16string longValue(200, u'v');
  std::vector<Attr> many;
  std::vector<std::u16string> names;
  for(int i = 0; i < 20; ++i) names.push_back(u"a" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  for(int i = 0; i < 20; ++i) many.push_back({nullptr, nullptr, names[i].c_str(), names[i]});
  const std::vector<Shape> shapes = {
    {"no attribute", nullptr, nullptr, u"e", {}, {}, u"untyped"},
    {"one attribute", nullptr, nullptr, u"person", {{nullptr, nullptr, u"name", u"Jaak Tempesti"}}, {}, u"untyped"},
    {"empty value, kept type", nullptr, nullptr, u"e",
     {{nullptr, nullptr, u"first", u""}, {nullptr, nullptr, u"last", u"12.50"}}, {}, u"anyType"},
    {"element and attribute of one name", nullptr, nullptr, u"n", {{nullptr, nullptr, u"n", u"n"}}, {}, u"untyped"},
    {"names in namespaces", u"p", u"urn:p", u"e", {{u"q", u"urn:q", u"a", u"1"}, {nullptr, nullptr, u"a", u"2"}}, {},
     u"untyped"},
    {"names past the first block", nullptr, nullptr, u"e",
     {{nullptr, nullptr, u"a", u"1"}, {nullptr, nullptr, u"b", u"2"}, {nullptr, nullptr, u"c", u"3"},
      {nullptr, nullptr, u"d", u"4"}},
     {}, u"untyped"},
    {"a value past the first text block", nullptr, nullptr, u"e", {{nullptr, nullptr, u"a", longValue}}, {},
     u"untyped"},
    {"attributes past their first block", nullptr, nullptr, u"e", many, {}, u"untyped"},
    {"content of one text", nullptr, nullptr, u"text", {}, {u"keyword"}, u"untyped"},
    {"an attribute and content of two texts", nullptr, nullptr, u"item", {{nullptr, nullptr, u"name", u"x"}},
     {u"first ", u"second"}, u"untyped"},
    {"an empty text", nullptr, nullptr, u"e", {{nullptr, nullptr, u"a", u"1"}}, {u""}, u"untyped"},
    {"a child element", nullptr, nullptr, u"e", {{nullptr, nullptr, u"a", u"1"}}, {}, u"untyped", true},
    {"a text and a child element", nullptr, nullptr, u"e", {}, {u"t"}, u"untyped", true},
    {"a long text", nullptr, nullptr, u"e", {{nullptr, nullptr, u"a", u"1"}}, {longValue}, u"anyType"},
  };
  for(const Shape &s : shapes) {
    SCOPED_TRACE(s.what);
    const std::string events = build(s, false);
    EXPECT_EQ(build(s, true), events);
    EXPECT_NE(events.find("kind 5"), std::string::npos);
  }
}

} // namespace
