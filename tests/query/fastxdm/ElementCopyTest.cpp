// FastXDMDocument::copyElement against the replay it stands for: a copy of a
// stored element written as records must leave the receiving document with
// exactly the records, links, names, types, texts and bindings that the
// element's events (toEvents) leave there, whatever the receiver held
// before (pending text, a large document's look-ups, a small first block)
// and whatever the copied subtree holds (attributes of several types,
// bindings, mixed content, comments, PIs, many names, deep nesting).
#include "FastXDMTestSupport.hpp"

#include <string>
#include <vector>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "fastxdm/FastXDMDocument.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "memory/XPath2MemoryManager.hpp"

using namespace fxtest;
typedef FastXDMDocument::Node Record;

namespace {

const XMLCh *const xs = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

class ElementCopyTest : public FastXDMTest
{
protected:
  // <doc><p:top xmlns:p='urn:p' xmlns:q='urn:q' a='1' q:b='2' typed>
  //   text <p:mixed q:c='3'>x<e/>y<!--c--><?pi v?>z</p:mixed>
  //   <deep>... 40 levels ...</deep> <n0/>...<n19/> <undeclared xmlns:q=''/>
  // </p:top><last/></doc>, with element and attribute types of their own.
  FastXDMDocument::Ptr source()
  {
    FastXDMDocument::Ptr d = new FastXDMDocument(dc()->getMemoryManager());
    d->startDocumentEvent(u"file:///src.xml", nullptr);
    d->startElementEvent(nullptr, nullptr, u"doc");
    d->startElementEvent(u"p", u"urn:p", u"top");
    d->namespaceEvent(u"p", u"urn:p");
    d->namespaceEvent(u"q", u"urn:q");
    d->attributeEvent(nullptr, nullptr, u"a", u"1", xs, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
    d->attributeEvent(u"q", u"urn:q", u"b", u"2", xs, u"integer");
    d->textEvent(u"lead ");
    d->startElementEvent(u"p", u"urn:p", u"mixed");
    d->attributeEvent(u"q", u"urn:q", u"c", u"3", xs, u"decimal");
    d->textEvent(u"x");
    d->startElementEvent(nullptr, nullptr, u"e");
    d->endElementEvent(nullptr, nullptr, u"e", xs, u"anyType");
    d->textEvent(u"y");
    d->commentEvent(u"c");
    d->piEvent(u"pi", u"v");
    d->textEvent(u"z");
    d->endElementEvent(u"p", u"urn:p", u"mixed", u"urn:types", u"mixedType");
    for(int i = 0; i < 40; ++i) {
      d->startElementEvent(nullptr, nullptr, u"deep");
      if(i % 7 == 0) d->namespaceEvent(u"d", (u"urn:d" + std::u16string(1, char16_t(u'0' + i % 10))).c_str());
    }
    d->textEvent(u"bottom");
    for(int i = 0; i < 40; ++i) d->endElementEvent(nullptr, nullptr, u"deep", xs, i % 2 ? u"untyped" : u"anyType");
    for(int i = 0; i < 20; ++i) {
      const std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i));
      d->startElementEvent(nullptr, nullptr, name.c_str());
      d->attributeEvent(nullptr, nullptr, name.c_str(), u"v", xs,
                        i % 2 ? u"string" : ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
      d->endElementEvent(nullptr, nullptr, name.c_str(), u"urn:types", i % 3 ? u"t1" : u"t2");
    }
    d->startElementEvent(nullptr, nullptr, u"undeclared");
    d->namespaceEvent(u"q", nullptr);
    d->endElementEvent(nullptr, nullptr, u"undeclared", xs, u"untyped");
    d->endElementEvent(u"p", u"urn:p", u"top", u"urn:types", u"topType");
    d->startElementEvent(nullptr, nullptr, u"last");
    d->textEvent(u"end");
    d->endElementEvent(nullptr, nullptr, u"last", xs, u"untyped");
    d->endElementEvent(nullptr, nullptr, u"doc", xs, u"untyped");
    d->endDocumentEvent();
    d->endEvent();
    return d;
  }

  // A receiver: `before` elements already built (past a thousand, the
  // document looks names up through its tables), an open wrapper with
  // pending text; the copy; more text and the wrapper's end.
  template <class Copy>
  std::string receive(unsigned int capacity, unsigned int before, Copy copy)
  {
    FastXDMDocument::Ptr d = FastXDMDocument::create(capacity, capacity / 2, capacity / 8, dc()->getMemoryManager());
    d->startElementEvent(nullptr, nullptr, u"wrap");
    d->attributeEvent(nullptr, nullptr, u"w", u"1", xs, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
    for(unsigned int i = 0; i < before; ++i) {
      d->startElementEvent(nullptr, nullptr, i % 2 ? u"e" : u"deep");
      d->endElementEvent(nullptr, nullptr, u"e", xs, u"untyped");
    }
    d->textEvent(u"pending ");
    d->textEvent(u"text");
    copy(*d.get());
    d->textEvent(u"after");
    d->endElementEvent(nullptr, nullptr, u"wrap", xs, u"anyType");
    d->endEvent();
    return dumpRecords(*d.get());
  }
};

TEST_F(ElementCopyTest, CopiedRecordsAreThoseTheEventsStore)
{
  FastXDMDocument::Ptr src = source();
  const FastXDMDocument &from = *src.get();
  // The elements to copy: every element of the source but the document's
  // own child, which covers the top, a leaf, the deepest, the last child
  // of its parent (its subtree ends at an ancestor's sibling) and the
  // last element of the document.
  std::vector<const Record *> copied;
  for(unsigned int i = 0; i + 1 < from.getNumNodes(); ++i)
    if(from.getNode(i)->kind == FastXDMDocument::KIND_ELEMENT) copied.push_back(from.getNode(i));
  ASSERT_GT(copied.size(), 60u);
  int checked = 0;
  for(const Record *node : copied)
    for(bool preserveNS : {true, false})
      for(bool preserveType : {true, false})
        for(unsigned int capacity : {0u, 16u, 1000u})
          for(unsigned int before : {0u, 1100u}) {
            if(before != 0 && node != copied[1] && node != copied.back()) continue;
            const std::string events = receive(capacity, before, [&](FastXDMDocument &to) {
              from.toEvents(node, &to, preserveNS, preserveType);
            });
            const std::string records = receive(capacity, before, [&](FastXDMDocument &to) {
              to.copyElement(from, node, preserveNS, preserveType);
            });
            ASSERT_EQ(events, records) << "record " << from.indexOf(node) << " preserveNS " << preserveNS
                                       << " preserveType " << preserveType << " capacity " << capacity
                                       << " before " << before;
            ++checked;
          }
  EXPECT_GT(checked, 700);
}

// A copy of an element of a document whose only tree is that element (a
// constructed one, of level 0), and two copies in one receiver.
TEST_F(ElementCopyTest, TopLevelElementsAndRepeatedCopies)
{
  FastXDMDocument::Ptr made = FastXDMDocument::create(16, 8, 2, dc()->getMemoryManager());
  made->startElementEvent(u"p", u"urn:p", u"r");
  made->attributeEvent(nullptr, nullptr, u"a", u"1", xs, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
  made->textEvent(u"t");
  made->startElementEvent(nullptr, nullptr, u"c");
  made->commentEvent(u"k");
  made->endElementEvent(nullptr, nullptr, u"c", xs, u"untyped");
  made->endElementEvent(u"p", u"urn:p", u"r", xs, u"anyType");
  made->endEvent();
  const Record *top = made->getNode(0);
  ASSERT_EQ(0u, top->level);
  for(bool preserveNS : {true, false})
    for(bool preserveType : {true, false}) {
      const std::string events = receive(16, 0, [&](FastXDMDocument &to) {
        made->toEvents(top, &to, preserveNS, preserveType);
        to.textEvent(u"between");
        made->toEvents(top, &to, preserveNS, preserveType);
        made->toEvents(made->getNode(2), &to, preserveNS, preserveType);
      });
      const std::string records = receive(16, 0, [&](FastXDMDocument &to) {
        to.copyElement(*made.get(), top, preserveNS, preserveType);
        to.textEvent(u"between");
        to.copyElement(*made.get(), top, preserveNS, preserveType);
        to.copyElement(*made.get(), made->getNode(2), preserveNS, preserveType);
      });
      EXPECT_EQ(events, records) << preserveNS << preserveType;
    }
}

// Texts are measured eight units at a time from aligned blocks: texts,
// attribute values and comments of every length up to 40 at every
// alignment, after ends and followed by other units, are stored whole and
// no further, and
// copies of them match their events.
TEST_F(ElementCopyTest, TextsOfEveryLengthAndAlignmentAreMeasuredExactly)
{
  alignas(16) XMLCh units[64];
  FastXDMDocument::Ptr d = new FastXDMDocument(dc()->getMemoryManager());
  d->startElementEvent(nullptr, nullptr, u"r");
  std::vector<std::u16string> expected;
  for(unsigned int offset = 0; offset < 8; ++offset)
    for(unsigned int length = 0; length <= 40; ++length) {
      // Ends before the text (in its first block) must not count.
      for(unsigned int i = 0; i < 64; ++i)
        units[i] = i < offset ? 0 : static_cast<XMLCh>(u'a' + (i * 7 + length) % 26);
      units[offset + length] = 0;
      const XMLCh *text = units + offset;
      d->startElementEvent(nullptr, nullptr, u"e");
      d->attributeEvent(nullptr, nullptr, u"v", text, xs, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
      d->textEvent(text);
      d->commentEvent(text);
      d->endElementEvent(nullptr, nullptr, u"e", xs, u"untyped");
      expected.emplace_back(text, length);
    }
  d->endElementEvent(nullptr, nullptr, u"r", xs, u"untyped");
  d->endEvent();

  size_t element = 0;
  for(unsigned int i = 1; i + 1 < d->getNumNodes(); ++i) {
    const Record *r = d->getNode(i);
    if(r->kind != FastXDMDocument::KIND_ELEMENT) continue;
    ASSERT_LT(element, expected.size());
    const std::u16string &text = expected[element++];
    EXPECT_EQ(text, u16(d->firstAttribute(r)->value)) << element;
    const Record *child = r + 1;
    if(!text.empty()) {
      ASSERT_EQ(FastXDMDocument::KIND_TEXT, child->kind) << element;
      EXPECT_EQ(text, u16(child->data.leaf.value)) << element;
      ++child;
    }
    ASSERT_EQ(FastXDMDocument::KIND_COMMENT, child->kind) << element;
    EXPECT_EQ(text, u16(child->data.leaf.value)) << element;
  }
  EXPECT_EQ(expected.size(), element);

  for(bool preserveType : {true, false}) {
    const std::string events =
      receive(16, 0, [&](FastXDMDocument &to) { d->toEvents(d->getNode(0), &to, true, preserveType); });
    const std::string records =
      receive(16, 0, [&](FastXDMDocument &to) { to.copyElement(*d.get(), d->getNode(0), true, preserveType); });
    EXPECT_EQ(events, records);
  }
}

} // namespace
