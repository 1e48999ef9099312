// The record arrays of FastXDMDocument: text joining, links, terminators,
// growth and replay.
#include "FastXDMTestSupport.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <xercesc/util/EmptyStackException.hpp>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQStep.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "memory/XPath2MemoryManager.hpp"

using namespace fxtest;
typedef FastXDMDocument::Node Record;

namespace {

class FastXDMDocumentTest : public FastXDMTest
{
protected:
  FastXDMDocument::Ptr make(unsigned int n = 1000, unsigned int a = 500, unsigned int ns = 5)
  {
    return new FastXDMDocument(n, a, ns, dc()->getMemoryManager());
  }
};

// Parents after deep and wide sibling subtrees, and for two trees stored
// side by side (roots of level 0): each record's parent is the nearest
// earlier record of a lower level.
TEST_F(FastXDMDocumentTest, ParentsAcrossSiblingSubtreesAndRoots)
{
  FastXDMDocument::Ptr d = make(2);
  for(const char16_t *root : {u"r", u"s"}) {
    d->startElementEvent(nullptr, nullptr, root);
    d->startElementEvent(nullptr, nullptr, u"a");
    d->startElementEvent(nullptr, nullptr, u"b");
    d->startElementEvent(nullptr, nullptr, u"c");
    d->endElementEvent(nullptr, nullptr, u"c", nullptr, u"untyped");
    d->endElementEvent(nullptr, nullptr, u"b", nullptr, u"untyped");
    d->endElementEvent(nullptr, nullptr, u"a", nullptr, u"untyped");
    for(int i = 0; i < 50; ++i) {
      d->startElementEvent(nullptr, nullptr, u"d");
      d->textEvent(u"t");
      d->endElementEvent(nullptr, nullptr, u"d", nullptr, u"untyped");
    }
    d->endElementEvent(nullptr, nullptr, root, nullptr, u"untyped");
  }
  d->endEvent();

  ASSERT_EQ(2u * (1 + 3 + 100) + 1, d->getNumNodes());
  for(unsigned i = 0; i + 1 < d->getNumNodes(); ++i) {
    const Record *node = d->getNode(i);
    const Record *expected = nullptr;
    for(unsigned j = i; node->level > 0 && j-- > 0;)
      if(d->getNode(j)->level < node->level) {
        expected = d->getNode(j);
        break;
      }
    EXPECT_EQ(expected, d->getParent(node)) << i;
  }
  // The first text of the second tree: its d, under s after r's subtree.
  const Record *s = d->getNode(104);
  ASSERT_EQ(0u, s->level);
  EXPECT_EQ(s, d->getParent(d->getNode(108)));
  EXPECT_EQ(d->getNode(108), d->getParent(d->getNode(109)));
}

TEST_F(FastXDMDocumentTest, RecordsLinksAndTerminators)
{
  // <a x="1"><b/>t</a> in a document.
  FastXDMDocument::Ptr d = make();
  d->startDocumentEvent(u"file:///d/x.xml", nullptr);
  d->startElementEvent(nullptr, nullptr, u"a");
  d->attributeEvent(nullptr, nullptr, u"x", u"1", nullptr, u"untypedAtomic");
  d->startElementEvent(nullptr, nullptr, u"b");
  d->endElementEvent(nullptr, nullptr, u"b", nullptr, u"untyped");
  d->textEvent(u"t");
  d->endElementEvent(nullptr, nullptr, u"a", nullptr, u"untyped");
  d->endDocumentEvent();
  d->endEvent();

  ASSERT_EQ(5u, d->getNumNodes());
  const unsigned kinds[] = {FastXDMDocument::KIND_DOCUMENT, FastXDMDocument::KIND_ELEMENT,
                            FastXDMDocument::KIND_ELEMENT, FastXDMDocument::KIND_TEXT, FastXDMDocument::KIND_END};
  const unsigned levels[] = {0, 1, 2, 2, 0};
  for(unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(kinds[i], d->getNode(i)->kind) << i;
    EXPECT_EQ(levels[i], d->getNode(i)->level) << i;
  }
  EXPECT_EQ(nullptr, d->nextSibling(d->getNode(1)));
  EXPECT_EQ(d->getNode(3), d->nextSibling(d->getNode(2)));
  EXPECT_EQ(d->getNode(1), d->getParent(d->getNode(3)));
  EXPECT_EQ(d->getNode(0), d->getParent(d->getNode(1)));
  EXPECT_EQ(nullptr, d->getParent(d->getNode(0)));

  ASSERT_EQ(2u, d->getNumAttributes());
  EXPECT_EQ(d->getNode(1), d->owner(d->getAttribute(0)));
  EXPECT_EQ(u"1", u16(d->getAttribute(0)->value));
  EXPECT_EQ(u"x", u16(d->name(d->getAttribute(0)).localName));
  EXPECT_EQ(u"untyped", u16(d->type(d->getNode(2)).name));
  EXPECT_EQ(nullptr, d->owner(d->getAttribute(1)));
  EXPECT_FALSE(d->owns(d->getNode(1), d->getAttribute(1)));
  EXPECT_EQ(nullptr, d->name(d->getAttribute(1)).localName);
  EXPECT_EQ(0u, d->getNumNamespaces());
}

TEST_F(FastXDMDocumentTest, AdjacentTextIsOneNodeAndEmptyTextNone)
{
  FastXDMDocument::Ptr d = make();
  d->startElementEvent(nullptr, nullptr, u"e");
  d->textEvent(u"a");
  d->textEvent(u"bx", 1);
  d->textEvent(u"c");
  d->startElementEvent(nullptr, nullptr, u"empty");
  d->textEvent(u"");
  d->endElementEvent(nullptr, nullptr, u"empty", nullptr, u"untyped");
  d->endElementEvent(nullptr, nullptr, u"e", nullptr, u"untyped");
  d->endEvent();
  ASSERT_EQ(4u, d->getNumNodes());
  EXPECT_EQ(u"abc", u16(d->getNode(1)->data.leaf.value));
  EXPECT_EQ(FastXDMDocument::KIND_END, d->getNode(3)->kind);

  // A lone empty text is a node; an empty stream stores nothing.
  FastXDMDocument::Ptr lone = make(1, 0, 0);
  lone->textEvent(u"");
  lone->endEvent();
  ASSERT_EQ(2u, lone->getNumNodes());
  EXPECT_EQ(u"", u16(lone->getNode(0)->data.leaf.value));
  FastXDMDocument::Ptr none = make(0, 0, 0);
  none->endEvent();
  EXPECT_EQ(0u, none->getNumNodes() + none->getNumAttributes() + none->getNumNamespaces());
}

// A text that comes in one event is stored at once; a second part moves
// it back into the joining buffer. Each part size lands in another case of
// the text store: the current block, a fresh block, a block of its own
// (over a quarter block). The texts stored around them keep their values.
TEST_F(FastXDMDocumentTest, TextsInPartsJoinWhereverTheFirstPartWasStored)
{
  const std::u16string small(40, u's'), medium(3000, u'm'), large(9000, u'l');
  struct Case {
    std::u16string first, second;
  } cases[] = {{u"a", u"b"},       {small, small},  {medium, u"x"}, {large, u"y"},
               {large, large},     {u"", small},    {small, u""},   {medium + medium, medium}};
  FastXDMDocument::Ptr d = make(4, 0, 0);
  d->startElementEvent(nullptr, nullptr, u"r");
  std::vector<std::u16string> expected;
  for(const Case &c : cases) {
    d->startElementEvent(nullptr, nullptr, u"e");
    d->textEvent(c.first.c_str(), static_cast<unsigned int>(c.first.size()));
    d->textEvent(c.second.c_str());
    d->endElementEvent(nullptr, nullptr, u"e", nullptr, u"untyped");
    d->commentEvent(u"after");
    d->textEvent(small.c_str());
    expected.push_back(c.first + c.second);
    expected.push_back(small);
  }
  d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  d->endEvent();
  std::vector<std::u16string> texts;
  for(unsigned int i = 0; i < d->getNumNodes(); ++i)
    if(d->getNode(i)->kind == FastXDMDocument::KIND_TEXT) texts.push_back(d->getNode(i)->data.leaf.value);
  EXPECT_EQ(expected, texts);
}

// A document with more text than the small blocks take on to large
// blocks; texts filling them to their ends, texts of blocks of their own
// between them and texts in two parts keep their values.
TEST_F(FastXDMDocumentTest, TextsPastTheSmallBlocksKeepTheirValues)
{
  // About 24M characters: the small blocks, then several large ones.
  const unsigned int count = 8000;
  auto text = [](unsigned int i) {
    const size_t length = i % 7 == 3 ? 9000 : 2000 + i % 1500;
    std::u16string t(length, static_cast<char16_t>(u'a' + i % 26));
    std::string n = std::to_string(i);
    std::copy(n.begin(), n.end(), t.begin());
    return t;
  };
  FastXDMDocument::Ptr d = make(4, 0, 0);
  d->startElementEvent(nullptr, nullptr, u"r");
  for(unsigned int i = 0; i < count; ++i) {
    const std::u16string t = text(i);
    d->startElementEvent(nullptr, nullptr, u"e");
    if(i % 5 == 0) {
      d->textEvent(t.c_str(), static_cast<unsigned int>(t.size() / 2));
      d->textEvent(t.c_str() + t.size() / 2);
    }
    else
      d->textEvent(t.c_str(), static_cast<unsigned int>(t.size()));
    d->endElementEvent(nullptr, nullptr, u"e", nullptr, u"untyped");
  }
  d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  d->endEvent();
  unsigned int i = 0;
  for(unsigned int n = 0; n < d->getNumNodes(); ++n)
    if(d->getNode(n)->kind == FastXDMDocument::KIND_TEXT) {
      ASSERT_EQ(text(i), std::u16string(d->getNode(n)->data.leaf.value)) << i;
      ++i;
    }
  EXPECT_EQ(count, i);
}

TEST_F(FastXDMDocumentTest, GrowsFromZeroCapacityWithLinksIntact)
{
  FastXDMDocument::Ptr d = make(0, 0, 0);
  d->startElementEvent(nullptr, nullptr, u"r");
  d->namespaceEvent(u"p", u"urn:p");
  for(int i = 0; i < 3000; ++i) {
    d->startElementEvent(nullptr, nullptr, u"c");
    d->attributeEvent(nullptr, nullptr, u"n", u"v", nullptr, u"untypedAtomic");
    d->endElementEvent(nullptr, nullptr, u"c", nullptr, u"untyped");
  }
  d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  d->endEvent();
  ASSERT_EQ(3002u, d->getNumNodes());
  ASSERT_EQ(3001u, d->getNumAttributes());
  EXPECT_TRUE(d->owns(d->getNode(0), d->getNamespace(0)));
  unsigned count = 0;
  for(const Record *c = d->getNode(1); c != nullptr; c = d->nextSibling(c), ++count) {
    ASSERT_EQ(d->getAttribute(count), d->firstAttribute(c));
    ASSERT_EQ(d->getNode(1)->data.elem.name, c->data.elem.name);
    ASSERT_EQ(u"v", u16(d->getAttribute(count)->value));
  }
  EXPECT_EQ(3000u, count);
  // One entry per distinct name: r, c, n, the binding p and the sentinels'
  // empty name.
  EXPECT_EQ(5u, d->getNumNames());
}

TEST_F(FastXDMDocumentTest, OnlyElementsOwnAttributesAndBindings)
{
  FastXDMDocument::Ptr d = make();
  d->startDocumentEvent(u"urn:doc", u"UTF-8");
  d->attributeEvent(nullptr, nullptr, u"x", u"1", nullptr, u"untypedAtomic");
  d->namespaceEvent(u"p", u"urn:p");
  d->endDocumentEvent();
  d->endEvent();
  EXPECT_EQ(u"urn:doc", u16(d->documentURI(d->getNode(0))));
  EXPECT_EQ(u"UTF-8", u16(d->documentEncoding(d->getNode(0))));
  EXPECT_EQ(nullptr, d->owner(d->getAttribute(0)));
  EXPECT_EQ(0u, d->getNumNamespaces());
}

TEST_F(FastXDMDocumentTest, EndWithNothingOpenRaises)
{
  FastXDMDocument::Ptr d = make();
  EXPECT_THROW(d->endElementEvent(nullptr, nullptr, u"a", nullptr, nullptr), xercesc::EmptyStackException);
}

// An element whose end event never came (the stream stopped, a document
// started or ended over it) has no annotation of its own: it reads as the
// empty type, while the elements that were ended keep theirs. Small and
// large documents alike.
TEST_F(FastXDMDocumentTest, ElementsLeftOpenHaveTheEmptyType)
{
  enum Cut { STREAM_STOPS, DOCUMENT_STARTS, DOCUMENT_ENDS };
  for(Cut cut : {STREAM_STOPS, DOCUMENT_STARTS, DOCUMENT_ENDS}) {
    for(bool small : {true, false}) {
      SCOPED_TRACE(testing::Message() << "cut " << cut << (small ? " small" : " large"));
      FastXDMDocument::Ptr d =
        small ? FastXDMDocument::create(4, 2, 0, dc()->getMemoryManager()) : make();
      if(cut == DOCUMENT_ENDS) d->startDocumentEvent(nullptr, nullptr);
      d->startElementEvent(nullptr, nullptr, u"open");
      d->startElementEvent(nullptr, nullptr, u"done");
      d->attributeEvent(nullptr, nullptr, u"x", u"1", nullptr, u"untypedAtomic");
      d->endElementEvent(nullptr, nullptr, u"done", nullptr, u"untyped");
      if(cut == DOCUMENT_STARTS) d->startDocumentEvent(nullptr, nullptr);
      if(cut == DOCUMENT_ENDS) d->endDocumentEvent();
      d->endEvent();
      const unsigned int open = cut == DOCUMENT_ENDS ? 1 : 0;
      ASSERT_EQ(FastXDMDocument::KIND_ELEMENT, d->getNode(open)->kind);
      EXPECT_EQ(nullptr, d->type(d->getNode(open)).name);
      EXPECT_EQ(nullptr, d->type(d->getNode(open)).uri);
      EXPECT_EQ(u"untyped", u16(d->type(d->getNode(open + 1)).name));
      EXPECT_EQ(u"untypedAtomic", u16(d->type(d->getAttribute(0)).name));
    }
  }
}

// A small document, alone or sharing one block with its first arrays
// (create), outgrows each of them (records, attributes, bindings, names,
// types, text, open elements) and must end as a large document built from
// the same events: the same replay and the same parents. Closing one more
// element than is open raises, at every depth.
TEST_F(FastXDMDocumentTest, SmallDocumentsOutgrowTheirFirstBlockAsLargeOnesGrow)
{
  const std::u16string longText(100, u'x');
  const XMLCh *const types[] = {u"t1", u"t2", u"t3", u"t4", u"t5", u"t6"};
  auto feed = [&](FastXDMDocument &d, unsigned int depth) {
    d.startElementEvent(nullptr, nullptr, u"r");
    for(const XMLCh *p : {u"a", u"b", u"c"}) d.namespaceEvent(p, (u"urn:" + std::u16string(p)).c_str());
    for(int i = 0; i < 12; ++i) {
      const std::u16string name = u"a" + std::u16string(1, static_cast<char16_t>(u'a' + i));
      d.attributeEvent(nullptr, nullptr, name.c_str(), name.c_str(), xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                       i % 2 == 0 ? ATUntypedAtomic::fgDT_UNTYPEDATOMIC : types[i % 6]);
    }
    for(unsigned int i = 0; i < depth; ++i) d.startElementEvent(nullptr, nullptr, types[i % 6]);
    d.textEvent(u"part ");
    d.textEvent(longText.c_str());
    d.commentEvent(longText.c_str());
    for(unsigned int i = depth; i-- > 0;) d.endElementEvent(nullptr, nullptr, types[i % 6], nullptr, types[i % 6]);
    for(int i = 0; i < 20; ++i) {
      d.startElementEvent(nullptr, nullptr, u"c");
      d.textEvent(u"t");
      d.endElementEvent(nullptr, nullptr, u"c", nullptr, u"untyped");
    }
    d.endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
    EXPECT_THROW(d.endElementEvent(nullptr, nullptr, u"r", nullptr, nullptr), xercesc::EmptyStackException);
    d.endEvent();
  };
  auto replay = [](const FastXDMDocument &d) {
    EventLog log;
    d.toEvents(d.getNode(0), &log, true, true);
    std::string parents;
    for(unsigned int i = 0; i + 1 < d.getNumNodes(); ++i) {
      const Record *parent = d.getParent(d.getNode(i));
      parents += std::to_string(parent == nullptr ? -1 : static_cast<int>(d.indexOf(parent))) + ",";
    }
    return log.joined() + "|parents " + parents;
  };
  struct Capacity {
    unsigned int nodes, attributes, namespaces;
  };
  const Capacity capacities[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {16, 8, 2}};
  for(unsigned int depth : {0u, 15u, 16u, 17u, 40u}) {
    FastXDMDocument::Ptr large = make();
    feed(*large.get(), depth);
    const std::string expected = replay(*large.get());
    ASSERT_EQ(depth + 44, large->getNumNodes());
    for(const Capacity &c : capacities) {
      FastXDMDocument::Ptr alone = make(c.nodes, c.attributes, c.namespaces);
      FastXDMDocument::Ptr shared =
        FastXDMDocument::create(c.nodes, c.attributes, c.namespaces, dc()->getMemoryManager());
      feed(*alone.get(), depth);
      feed(*shared.get(), depth);
      EXPECT_EQ(expected, replay(*alone.get())) << depth << " " << c.nodes;
      EXPECT_EQ(expected, replay(*shared.get())) << depth << " " << c.nodes;
    }
  }
}

TEST_F(FastXDMDocumentTest, ReplayGivesInScopeBindingsOnceAndChoosesAnnotations)
{
  Node::Ptr doc = parse("<p:a xmlns:p='urn:p' xmlns:q='urn:q'><b xmlns:q='urn:q2' xmlns:r='urn:r'>"
                        "<q:c xmlns:s='urn:s' r:x='1'/></b></p:a>");
  ASSERT_TRUE(doc.notNull());
  Node::Ptr b = axis(axis(doc, XQStep::CHILD)[0], XQStep::CHILD)[0];
  EventLog log;
  b->generateEvents(&log, dc(), true, false);
  EXPECT_EQ("start {}b|ns q=urn:q2|ns r=urn:r|ns p=urn:p|start q:{urn:q2}c|attr r:{urn:r}x=1 untypedAtomic|"
            "ns s=urn:s|end q:{urn:q2}c untyped|end {}b untyped",
            log.joined());

  EventLog plain;
  b->generateEvents(&plain, dc(), false, true);
  EXPECT_EQ("start {}b|start q:{urn:q2}c|attr r:{urn:r}x=1 untypedAtomic|end q:{urn:q2}c untyped|end {}b untyped",
            plain.joined());
}

// A sender may pass one buffer for the names of several events: each
// event's name and attribute type are read from what the buffer holds at
// that event, and equal names share one table entry.
TEST_F(FastXDMDocumentTest, ReusedSenderBuffersNameWhatTheyHold)
{
  FastXDMDocument::Ptr d = make();
  char16_t name[4], attr[4], type[16], uri[8];
  auto set = [](char16_t *buf, const std::u16string &text) { buf[text.copy(buf, 15)] = 0; };
  d->startElementEvent(nullptr, nullptr, u"r");
  const char16_t *names[] = {u"a", u"b", u"a", u"b"};
  const char16_t *types[] = {u"untypedAtomic", u"string", u"string", u"untypedAtomic"};
  for(int i = 0; i < 4; ++i) {
    set(name, names[i]);
    set(attr, i % 2 == 0 ? u"x" : u"y");
    set(type, types[i]);
    set(uri, i < 2 ? u"urn:a" : u"urn:b");
    d->startElementEvent(nullptr, i == 3 ? uri : nullptr, name);
    d->attributeEvent(nullptr, nullptr, attr, u"1", u"http://www.w3.org/2001/XMLSchema", type);
    d->endElementEvent(nullptr, nullptr, name, nullptr, u"untyped");
  }
  d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  d->endEvent();

  ASSERT_EQ(6u, d->getNumNodes());
  const char16_t *uris[] = {nullptr, nullptr, nullptr, u"urn:b"};
  for(int i = 0; i < 4; ++i) {
    const Record *e = d->getNode(i + 1);
    EXPECT_EQ(names[i], u16(d->name(e).localName)) << i;
    EXPECT_EQ(uris[i] == nullptr, d->name(e).uri == nullptr) << i;
    if(uris[i] != nullptr) EXPECT_EQ(uris[i], u16(d->name(e).uri));
    const FastXDMDocument::Attribute *a = d->firstAttribute(e);
    EXPECT_EQ(i % 2 == 0 ? u"x" : u"y", u16(d->name(a).localName)) << i;
    EXPECT_EQ(types[i], u16(d->type(a).name)) << i;
  }
  EXPECT_EQ(d->getNode(1)->data.elem.name, d->getNode(3)->data.elem.name);
  EXPECT_NE(d->getNode(2)->data.elem.name, d->getNode(4)->data.elem.name);
  EXPECT_EQ(d->getAttribute(1)->type, d->getAttribute(2)->type);
}

// A document of more records than a chunk holds, built from a sender that
// reuses one buffer for the names of many events, as a parser does: links
// and owners that cross chunks of nodes and of attributes, attribute runs
// that span a chunk's end, types set by end events on records chunks
// before, and each name and attribute type as the buffers held them.
TEST_F(FastXDMDocumentTest, LargeDocumentsFromReusedBuffersKeepLinksAndNames)
{
  const unsigned int children = 50000;
  FastXDMDocument::Ptr d = make();
  char16_t name[4], attr[4], type[16], text[16];
  auto set = [](char16_t *buf, const std::u16string &value) { buf[value.copy(buf, 15)] = 0; };
  auto numbered = [](unsigned int i) {
    std::string s = "t" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
  };
  d->startElementEvent(nullptr, nullptr, u"r");
  d->namespaceEvent(u"p", u"urn:p");
  for(unsigned int i = 0; i < children; ++i) {
    set(name, i % 2 == 0 ? u"c" : u"d");
    set(attr, i % 3 == 0 ? u"x" : u"y");
    d->startElementEvent(nullptr, nullptr, name);
    if(i % 2 == 0) {
      d->attributeEvent(nullptr, nullptr, attr, u"1", xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                        ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
      d->attributeEvent(nullptr, nullptr, u"z", u"3", xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                        ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
    }
    else {
      set(type, i % 4 == 1 ? u"string" : u"untypedAtomic");
      d->attributeEvent(nullptr, nullptr, attr, u"2", xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, type);
    }
    set(text, numbered(i));
    d->textEvent(text);
    d->endElementEvent(nullptr, nullptr, name, nullptr, u"untyped");
  }
  d->startElementEvent(nullptr, u"urn:q", u"f");
  d->namespaceEvent(u"q", u"urn:q");
  d->endElementEvent(nullptr, u"urn:q", u"f", nullptr, u"untyped");
  d->endElementEvent(nullptr, nullptr, u"r", xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"anyType");
  d->endEvent();

  // The root, each child and its text, the last element, the terminator.
  ASSERT_EQ(2 * children + 3, d->getNumNodes());
  const Record *root = d->getNode(0);
  EXPECT_EQ(u"anyType", u16(d->type(root).name));
  EXPECT_TRUE(d->owns(root, d->firstNamespace(root)));
  unsigned int i = 0;
  const Record *c = d->getNode(1);
  for(; c != nullptr && i < children; c = d->nextSibling(c), ++i) {
    ASSERT_EQ(root, d->getParent(c)) << i;
    ASSERT_EQ(i % 2 == 0 ? u"c" : u"d", u16(d->name(c).localName)) << i;
    ASSERT_EQ(u"untyped", u16(d->type(c).name)) << i;
    const FastXDMDocument::Attribute *a = d->firstAttribute(c);
    ASSERT_TRUE(a != nullptr && d->owns(c, a)) << i;
    ASSERT_EQ(c, d->owner(a)) << i;
    ASSERT_EQ(i % 3 == 0 ? u"x" : u"y", u16(d->name(a).localName)) << i;
    ASSERT_EQ(i % 4 == 1 ? u"string" : u"untypedAtomic", u16(d->type(a).name)) << i;
    ASSERT_EQ(i % 2 == 0 ? u"1" : u"2", u16(a->value)) << i;
    // Runs of two attributes, one in three records.
    if(i % 2 == 0) {
      ++a;
      ASSERT_TRUE(d->owns(c, a)) << i;
      ASSERT_EQ(u"z", u16(d->name(a).localName)) << i;
      ASSERT_EQ(u"3", u16(a->value)) << i;
    }
    ++a;
    ASSERT_FALSE(d->owns(c, a)) << i;
    const Record *t = c + 1;
    ASSERT_EQ(FastXDMDocument::KIND_TEXT, t->kind) << i;
    ASSERT_EQ(c, d->getParent(t)) << i;
    ASSERT_EQ(numbered(i), u16(t->data.leaf.value)) << i;
  }
  ASSERT_EQ(children, i);
  ASSERT_TRUE(c != nullptr);
  EXPECT_EQ(u"f", u16(d->name(c).localName));
  EXPECT_EQ(u"urn:q", u16(d->name(c).uri));
  EXPECT_TRUE(d->owns(c, d->firstNamespace(c)));
  EXPECT_EQ(nullptr, d->nextSibling(c));
  EXPECT_EQ(children / 2, d->elementsByName().offsets[d->getNode(1)->data.elem.name + 1] -
                            d->elementsByName().offsets[d->getNode(1)->data.elem.name]);
  // Three attributes per two children and the sentinel.
  EXPECT_EQ(children / 2 * 3 + 1, d->getNumAttributes());
  // r, c, d, x, y, z, f, the bindings p and q and the sentinels' empty name.
  EXPECT_EQ(10u, d->getNumNames());
}

// The index of element names lists each name's records in document order,
// and a subtree ends at the first later record of its level or less, also
// for trees stored side by side at level 0.
TEST_F(FastXDMDocumentTest, ElementsByNameAndSubtreeEnds)
{
  FastXDMDocument::Ptr d = make(2);
  for(const char16_t *root : {u"r", u"s", u"r"}) {
    d->startElementEvent(nullptr, nullptr, root);
    for(int i = 0; i < 3; ++i) {
      d->startElementEvent(nullptr, nullptr, u"a");
      d->textEvent(u"t");
      if(i == 1) {
        d->startElementEvent(nullptr, nullptr, u"r");
        d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
      }
      d->endElementEvent(nullptr, nullptr, u"a", nullptr, u"untyped");
    }
    d->endElementEvent(nullptr, nullptr, root, nullptr, u"untyped");
  }
  d->textEvent(u"end");
  d->endEvent();

  const FastXDMDocument::ElementsByName &index = d->elementsByName();
  size_t listed = 0;
  for(unsigned n = 0; n < d->getNumNames(); ++n) {
    std::vector<unsigned> expected;
    for(unsigned i = 0; i < d->getNumNodes(); ++i)
      if(d->getNode(i)->kind == FastXDMDocument::KIND_ELEMENT && d->getNode(i)->data.elem.name == n)
        expected.push_back(i);
    std::vector<unsigned> found(index.records.begin() + index.offsets[n], index.records.begin() + index.offsets[n + 1]);
    EXPECT_EQ(expected, found) << n;
    listed += found.size();
  }
  EXPECT_EQ(listed, index.elements.size());
  EXPECT_TRUE(std::is_sorted(index.elements.begin(), index.elements.end()));
  for(unsigned i = 0; i + 1 < d->getNumNodes(); ++i) {
    unsigned end = i + 1;
    while(d->getNode(end)->level > d->getNode(i)->level) ++end;
    EXPECT_EQ(end, d->subtreeEnd(d->getNode(i))) << i;
  }
}

// A subtree without a next sibling ends where the first later record of
// its level or less starts, whether that lies within the few records
// subtreeEnd reads through or well past them (a last child with a long
// subtree, a chain of last children, the document's last records).
TEST_F(FastXDMDocumentTest, SubtreeEndsOfLastChildrenShortAndLong)
{
  FastXDMDocument::Ptr d = make(2);
  const unsigned int longRun = FastXDMDocument::SUBTREE_READ * 3;
  d->startDocumentEvent(nullptr, nullptr);
  d->startElementEvent(nullptr, nullptr, u"r");
  for(unsigned int children : {2u, longRun, FastXDMDocument::SUBTREE_READ - 1, FastXDMDocument::SUBTREE_READ,
                               longRun}) {
    // A group whose last child holds `children` leaves (elements: texts
    // side by side would be joined), under a chain of last children three
    // deep.
    d->startElementEvent(nullptr, nullptr, u"g");
    d->startElementEvent(nullptr, nullptr, u"first");
    d->endElementEvent(nullptr, nullptr, u"first", nullptr, u"untyped");
    for(int depth = 0; depth < 3; ++depth) d->startElementEvent(nullptr, nullptr, u"last");
    for(unsigned int i = 0; i < children; ++i) {
      d->startElementEvent(nullptr, nullptr, u"leaf");
      d->endElementEvent(nullptr, nullptr, u"leaf", nullptr, u"untyped");
    }
    for(int depth = 0; depth < 3; ++depth) d->endElementEvent(nullptr, nullptr, u"last", nullptr, u"untyped");
    d->endElementEvent(nullptr, nullptr, u"g", nullptr, u"untyped");
  }
  d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  d->endDocumentEvent();
  d->endEvent();

  unsigned int longWithoutSibling = 0;
  for(unsigned int i = 0; i + 1 < d->getNumNodes(); ++i) {
    unsigned int end = i + 1;
    while(d->getNode(end)->level > d->getNode(i)->level) ++end;
    EXPECT_EQ(end, d->subtreeEnd(d->getNode(i))) << i;
    if(d->getNode(i)->nextSibling == FastXDMDocument::NO_INDEX && end - i > FastXDMDocument::SUBTREE_READ)
      ++longWithoutSibling;
  }
  // The document, r, and the long groups' chains and last groups.
  EXPECT_LT(5u, longWithoutSibling);
}

// The owners of an attribute value, found through the hash of the name's
// values, are every element whose attribute of that name has exactly that
// text, once each and in document order. The table's documents give the
// hash's directory one bucket, a few, and thousands; their values are all
// distinct, shared by many owners, empty, or alike but for their last
// unit. Each lookup is checked against a scan of every attribute, for
// each value the document holds and some it does not.
std::u16string digits(unsigned int i)
{
  const std::string text = std::to_string(i);
  return std::u16string(text.begin(), text.end());
}

TEST_F(FastXDMDocumentTest, AttributeOwnersAreEveryOwnerOfTheValue)
{
  struct Shape
  {
    const char *what;
    unsigned int elements;
    std::u16string (*value)(unsigned int i);
  };
  const Shape shapes[] = {
    {"one owner", 1, [](unsigned int) { return std::u16string(u"v"); }},
    {"two distinct", 2, [](unsigned int i) { return std::u16string(i == 0 ? u"a" : u"b"); }},
    {"distinct", 5000, [](unsigned int i) { return u"item" + digits(i); }},
    {"shared by many", 3000, [](unsigned int i) { return std::u16string(i % 3 == 0 ? u"odd" : u"even"); }},
    {"empty and not", 700, [](unsigned int i) { return i % 2 ? std::u16string() : u"e" + digits(i % 5); }},
    {"alike but the last unit", 4100,
     [](unsigned int i) { return std::u16string(40, u'p') + static_cast<char16_t>(u'A' + i % 40); }},
  };
  const XMLCh *const untypedURI = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  const XMLCh *const untypedName = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
  for(const Shape &shape : shapes) {
    FastXDMDocument::Ptr d = make(2, 2);
    d->startElementEvent(nullptr, nullptr, u"r");
    std::vector<std::u16string> values;
    for(unsigned int i = 0; i < shape.elements; ++i) {
      values.push_back(shape.value(i));
      d->startElementEvent(nullptr, nullptr, u"e");
      // Every third element owns the value under another name too, and
      // some own only the other name.
      if(i % 3 == 1) d->attributeEvent(nullptr, nullptr, u"o", values.back().c_str(), untypedURI, untypedName);
      if(i % 7 != 6) d->attributeEvent(nullptr, nullptr, u"k", values.back().c_str(), untypedURI, untypedName);
      d->textEvent(u"t");
      d->endElementEvent(nullptr, nullptr, u"e", nullptr, u"untyped");
    }
    d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
    d->endEvent();

    std::vector<std::u16string> probes(values);
    probes.insert(probes.end(), {u"", u"absent", u"item", u"item49999", std::u16string(41, u'p')});
    std::sort(probes.begin(), probes.end());
    probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
    // The owners of each name and value, from one pass over the records.
    std::map<std::pair<FastXDMDocument::Index, std::u16string>, std::vector<FastXDMDocument::Index>> scanned;
    for(unsigned int a = 0; a < d->getNumAttributes(); ++a) {
      const FastXDMDocument::Attribute *attr = d->getAttribute(a);
      if(attr->owner != FastXDMDocument::NO_INDEX) scanned[{attr->name, u16(attr->value)}].push_back(attr->owner);
    }
    for(FastXDMDocument::Index name = 0; name < d->getNumNames(); ++name) {
      const XMLCh *local = d->getName(name).localName;
      if(local == nullptr || (u16(local) != u"k" && u16(local) != u"o")) continue;
      for(const std::u16string &probe : probes) {
        std::vector<FastXDMDocument::Index> found{7};
        const auto listed = scanned.find({name, probe});
        const std::vector<FastXDMDocument::Index> expected =
          listed == scanned.end() ? std::vector<FastXDMDocument::Index>() : listed->second;
        ASSERT_TRUE(d->attributeOwners(name, probe.data(), probe.size(), found)) << shape.what;
        EXPECT_EQ(expected, found) << shape.what << ", @" << narrow(local) << " = '" << narrow(probe) << "'";
      }
    }
  }

  // A typed attribute of the name: no hash, and the caller's list is left
  // as it was.
  FastXDMDocument::Ptr typed = make(2, 2);
  typed->startElementEvent(nullptr, nullptr, u"r");
  typed->attributeEvent(nullptr, nullptr, u"k", u"1", untypedURI, untypedName);
  typed->startElementEvent(nullptr, nullptr, u"e");
  typed->attributeEvent(nullptr, nullptr, u"k", u"1", untypedURI, u"integer");
  typed->endElementEvent(nullptr, nullptr, u"e", nullptr, u"untyped");
  typed->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  typed->endEvent();
  std::vector<FastXDMDocument::Index> kept{3};
  EXPECT_FALSE(typed->attributeOwners(typed->getAttribute(0)->name, u"1", 1, kept));
  EXPECT_EQ(std::vector<FastXDMDocument::Index>{3}, kept);
}

// Builds a document of `children` elements below a root, each with a
// text and every other one with two attributes, ends it and reads every
// record back: answers the first difference, or "" when there is none.
std::string buildAndRead(XPath2MemoryManager *mm, unsigned int children)
{
  FastXDMDocument::Ptr d = new FastXDMDocument(mm);
  const XMLCh *const untypedURI = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  const XMLCh *const untypedName = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
  d->startElementEvent(nullptr, nullptr, u"r");
  for(unsigned int i = 0; i < children; ++i) {
    d->startElementEvent(nullptr, nullptr, u"c");
    if(i % 2 == 0) {
      d->attributeEvent(nullptr, nullptr, u"x", digits(i).c_str(), untypedURI, untypedName);
      d->attributeEvent(nullptr, nullptr, u"y", u"2", untypedURI, untypedName);
    }
    d->textEvent(digits(i).c_str());
    d->endElementEvent(nullptr, nullptr, u"c", nullptr, u"untyped");
  }
  d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  d->endEvent();
  if(d->getNumNodes() != 2 * children + 2) return "nodes " + std::to_string(d->getNumNodes());
  if(d->getNumAttributes() != (children + 1) / 2 * 2 + 1) return "attributes " + std::to_string(d->getNumAttributes());
  const Record *root = d->getNode(0);
  const Record *c = d->getNode(1);
  unsigned int i = 0;
  for(; c != nullptr; c = d->nextSibling(c), ++i) {
    const std::string at = " at child " + std::to_string(i);
    const Record *t = c + 1;
    if(d->getParent(c) != root || d->getParent(t) != c) return "parent" + at;
    if(u16(d->name(c).localName) != u"c" || t->kind != FastXDMDocument::KIND_TEXT) return "record" + at;
    if(u16(t->data.leaf.value) != digits(i)) return "text" + at;
    const FastXDMDocument::Attribute *a = d->firstAttribute(c);
    if(i % 2 == 1) {
      if(a != nullptr) return "attribute of an odd child" + at;
      continue;
    }
    if(a == nullptr || !d->owns(c, a) || u16(d->name(a).localName) != u"x" || u16(a->value) != digits(i))
      return "first attribute" + at;
    ++a;
    if(!d->owns(c, a) || u16(d->name(a).localName) != u"y" || u16(a->value) != u"2") return "second attribute" + at;
    if(d->owns(c, a + 1)) return "end of the attributes" + at;
  }
  return i == children ? "" : "children " + std::to_string(i);
}

// In a child process: limits the address space to a gigabyte more than
// the process holds, room for the copies and far too little for a
// reserved range, then builds and reads the document. Exits with 0 when
// every record came back and nothing was mapped.
[[noreturn]] void buildInSmallSpace(XPath2MemoryManager *mm, unsigned int children)
{
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t(1) << 30);
  const struct rlimit space = {limit, limit};
  if(setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
  const size_t mappedBefore = FastXDMDocument::mappedBytes();
  const std::string difference = buildAndRead(mm, children);
  if(!difference.empty()) {
    std::fprintf(stderr, "%s\n", difference.c_str());
    _exit(1);
  }
  _exit(FastXDMDocument::mappedBytes() == mappedBefore ? 0 : 3);
}

// Documents small, just past the size whose node and attribute arrays are
// mapped, and well past it (several commits of each array), built with
// the mapped arrays and, in a child process whose address space is too
// small to reserve their ranges, with arrays that grow by copies: each
// gives back every record it was sent. The mapped bytes count the
// arrays of a large document while it lives, and none after.
TEST_F(FastXDMDocumentTest, LargeArraysGrowMappedOrByCopiesAndKeepEveryRecord)
{
  for(unsigned int children : {1000u, 17000u, 150000u}) {
    const size_t before = FastXDMDocument::mappedBytes();
    EXPECT_EQ("", buildAndRead(dc()->getMemoryManager(), children)) << children << " children, mapped";
    EXPECT_EQ(before, FastXDMDocument::mappedBytes()) << children;
    EXPECT_EXIT(buildInSmallSpace(dc()->getMemoryManager(), children), ::testing::ExitedWithCode(0), "")
      << children << " children, by copies";
  }
  // While a large document lives, its arrays are counted.
  const size_t before = FastXDMDocument::mappedBytes();
  FastXDMDocument::Ptr d = new FastXDMDocument(dc()->getMemoryManager());
  d->startElementEvent(nullptr, nullptr, u"r");
  for(unsigned int i = 0; i < 100000; ++i) {
    d->startElementEvent(nullptr, nullptr, u"c");
    d->endElementEvent(nullptr, nullptr, u"c", nullptr, u"untyped");
  }
  d->endElementEvent(nullptr, nullptr, u"r", nullptr, u"untyped");
  d->endEvent();
  // The records, whole pages of them, and no more than a page past them.
  EXPECT_GE(FastXDMDocument::mappedBytes() - before, 100002 * sizeof(Record));
  EXPECT_LE(FastXDMDocument::mappedBytes() - before, 100002 * sizeof(Record) + sysconf(_SC_PAGESIZE));
  d = FastXDMDocument::Ptr();
  EXPECT_EQ(before, FastXDMDocument::mappedBytes());
}

} // namespace
