// UpdateFactory::applyUpdates: conflicts and clashing attributes are
// refused before any apply operation runs, and the primitives are applied
// in the fixed order of kinds.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/ItemFactory.hpp"
#include "context/MessageListener.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "context/UpdateFactory.hpp"

namespace {

// Converts only for comparison: code units below 0x80 pass through, each other unit becomes one
// '?', and a null pointer gives an empty string.
std::string narrow(const XMLCh *s)
{
  std::string out;
  for(; s != nullptr && *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

// Records the apply operations it receives by kind number.
class RecordingFactory : public UpdateFactory
{
public:
  // Entries have the form "operation:number", in the order received, so one string comparison
  // checks both which operations ran and their sequence.
  std::vector<std::string> calls;

#define RECORD(op) \
  void op(const PendingUpdate &u, DynamicContext *) override { calls.push_back(#op ":" + std::to_string(u.getLine())); }
  RECORD(applyPut)
  RECORD(applyInsertInto)
  RECORD(applyInsertAttributes)
  RECORD(applyReplaceValue)
  RECORD(applyRename)
  RECORD(applyDelete)
  RECORD(applyInsertBefore)
  RECORD(applyInsertAfter)
  RECORD(applyInsertAsFirst)
  RECORD(applyInsertAsLast)
  RECORD(applyReplaceNode)
  RECORD(applyReplaceAttribute)
  RECORD(applyReplaceElementContent)
#undef RECORD
  void checkUpdates(const PendingUpdateList &, DynamicContext *, DocumentCache::ValidationMode mode) override
  {
    // The mode is recorded as its enum number; the tests pass VALIDATION_LAX and expect "check:1".
    calls.push_back("check:" + std::to_string(mode));
  }
  // This reads the inherited valMode_ rather than an argument, so "complete:1" also shows that the
  // mode given to applyUpdates is held there by the time of completion.
  void completeUpdate(DynamicContext *) override { calls.push_back("complete:" + std::to_string(valMode_)); }

  std::string joined() const
  {
    std::string out;
    for(const std::string &c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }
};

class Warnings : public MessageListener
{
public:
  std::vector<unsigned int> lines;
  void warning(const XMLCh *, const LocationInfo *location) override { lines.push_back(location->getLine()); }
  void trace(const XMLCh *, const Sequence &, const LocationInfo *, const DynamicContext *) override {}
};

class UpdateFactoryTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
    std::string xml = "<e xmlns:p='urn:p' a='1' b='2'><c/><d/></e>";
    // The source reads straight from the string's buffer, so xml has to stay alive and unmodified
    // until the parse below is done.
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "u.xml");
    doc = static_cast<DynamicContext *>(ctx.get())->parseDocument(src);
    e = children(doc)[0];
    c = children(e)[0];
    d = children(e)[1];
    // The first two items are taken as a and b, in that order. The xmlns:p declaration is a
    // namespace binding in the data model and not an attribute, so it doesn't shift them.
    Result attrs = e->dmAttributes(ctx.get(), nullptr);
    a = static_cast<const Node *>(attrs->next(ctx.get()).get());
    b = static_cast<const Node *>(attrs->next(ctx.get()).get());
  }
  // Documents must not outlive the context's memory manager.
  void TearDown() override
  {
    doc = e = c = d = a = b = Node::Ptr();
    ctx.reset();
  }

  std::vector<Node::Ptr> children(const Node::Ptr &n)
  {
    std::vector<Node::Ptr> out;
    Result r = n->dmChildren(ctx.get(), nullptr);
    for(Item::Ptr i = r->next(ctx.get()); i.notNull(); i = r->next(ctx.get())) out.push_back(static_cast<const Node *>(i.get()));
    return out;
  }

  Item::Ptr qname(const XMLCh *uri, const XMLCh *prefix, const XMLCh *local)
  {
    return ctx->getItemFactory()->createQName(uri, prefix, local, ctx.get());
  }

  // A primitive located at `line`, so that the records show which one.
  PendingUpdate at(unsigned int line, PendingUpdate::Type type, const Node::Ptr &target,
                   const Item::Ptr &value = Item::Ptr())
  {
    LocationInfo where(u"q", line, 1);
    return PendingUpdate(type, target, value, &where);
  }

  // The error text of applying `pul`, or "" when it applies.
  std::string refusal(const PendingUpdateList &pul, RecordingFactory &factory)
  {
    // Only DynamicErrorException becomes text, with the line of the error appended, as in "...
    // [err:XUDY0015]@2". Another exception type would escape and fail the test.
    try {
      factory.applyUpdates(pul, ctx.get(), DocumentCache::VALIDATION_LAX);
      return "";
    }
    catch(const DynamicErrorException &e) {
      return narrow(e.getError()) + "@" + std::to_string(e.getXQueryLine());
    }
  }

  // Members are destroyed in reverse order, so the configuration, which the context is given by
  // pointer, goes last.
  FastXDMConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
  Node::Ptr doc, e, c, d, a, b;
};

// The line numbers follow the order of insertion, so the expected string shows the reordering: the
// PUT added fifth comes first and the DELETE added first comes near the end. Within a kind, list
// order is kept, as with deletes 1 and 8. Node c is the target of several different kinds here
// without a conflict.
TEST_F(UpdateFactoryTest, PrimitivesApplyInTheFixedOrderOfKinds)
{
  PendingUpdateList pul;
  pul.addUpdate(at(1, PendingUpdate::DELETE, c));
  pul.addUpdate(at(2, PendingUpdate::INSERT_AFTER, c));
  pul.addUpdate(at(3, PendingUpdate::RENAME, d, qname(nullptr, nullptr, u"n")));
  pul.addUpdate(at(4, PendingUpdate::REPLACE_ELEMENT_CONTENT, d));
  pul.addUpdate(at(5, PendingUpdate::PUT, doc));
  pul.addUpdate(at(6, PendingUpdate::REPLACE_NODE, c));
  pul.addUpdate(at(7, PendingUpdate::INSERT_INTO, e));
  pul.addUpdate(at(8, PendingUpdate::DELETE, c));
  RecordingFactory factory;
  EXPECT_EQ("", refusal(pul, factory));
  EXPECT_EQ("check:1 applyPut:5 applyRename:3 applyInsertInto:7 applyInsertAfter:2 applyReplaceNode:6 "
            "applyReplaceElementContent:4 applyDelete:1 applyDelete:8 complete:1",
            factory.joined());

  // With no primitives the check and the completion still run, once each.
  RecordingFactory empty;
  EXPECT_EQ("", refusal(PendingUpdateList(), empty));
  EXPECT_EQ("check:1 complete:1", empty.joined());
}

// Each expected text ends in the line of the primitive blamed, which for a conflict is the later
// of the two. Two renames conflict even when the new names are equal. REPLACE_NODE conflicts with
// REPLACE_ATTRIBUTE, and REPLACE_VALUE with REPLACE_ELEMENT_CONTENT, as if each pair were one
// kind.
TEST_F(UpdateFactoryTest, ConflictsAndClashesAreRefusedBeforeAnyChange)
{
  // The element already has an attribute b, so renaming a to this name clashes; on the child
  // element c the same name is harmless.
  Item::Ptr nameB = qname(nullptr, nullptr, u"b");
  // The source document binds p to urn:p on e, so a name with prefix p and another URI contradicts
  // that binding.
  Item::Ptr pOther = qname(u"urn:other", u"p", u"z");
  struct Case {
    std::vector<PendingUpdate> updates;
    const char *expected;
  } cases[] = {
    {{at(1, PendingUpdate::RENAME, c, nameB), at(2, PendingUpdate::RENAME, c, nameB)},
     "Incompatible updates - two rename expressions have the same target node [err:XUDY0015]@2"},
    {{at(1, PendingUpdate::REPLACE_NODE, a), at(2, PendingUpdate::REPLACE_ATTRIBUTE, a)},
     "Incompatible updates - two replace expressions have the same target node [err:XUDY0016]@2"},
    {{at(1, PendingUpdate::REPLACE_VALUE, d), at(2, PendingUpdate::REPLACE_ELEMENT_CONTENT, d)},
     "Incompatible updates - two replace value expressions have the same target node [err:XUDY0017]@2"},
    {{at(3, PendingUpdate::RENAME, a, nameB)}, "Attribute {}b already exists [err:XUDY0021]@3"},
    {{at(4, PendingUpdate::RENAME, e, pOther)},
     "Implied namespace binding for the attribute (\"p\" -> \"urn:other\") conflicts with those already existing "
     "on the target element [err:XUDY0024]@4"},
    // A delete and a rename of one node, and two deletes, do not conflict.
    {{at(1, PendingUpdate::DELETE, c), at(2, PendingUpdate::RENAME, c, nameB), at(3, PendingUpdate::DELETE, c)}, ""},
  };
  for(const Case &k : cases) {
    PendingUpdateList pul;
    for(const PendingUpdate &u : k.updates) pul.addUpdate(u);
    RecordingFactory factory;
    std::string got = refusal(pul, factory);
    EXPECT_EQ(k.expected, got);
    // A refused list must leave no record at all, not even of checkUpdates. The accepted case,
    // with its empty expected text, is exempt because its operations do run.
    if(*k.expected != 0) {
      EXPECT_TRUE(factory.calls.empty()) << factory.joined();
    }
  }
}

TEST_F(UpdateFactoryTest, AConflictWarnsOnceAtTheEarlierPrimitive)
{
  Warnings warnings;
  ctx->setMessageListener(&warnings);
  PendingUpdateList pul;
  pul.addUpdate(at(7, PendingUpdate::RENAME, c, qname(nullptr, nullptr, u"x")));
  pul.addUpdate(at(9, PendingUpdate::RENAME, c, qname(nullptr, nullptr, u"y")));
  RecordingFactory factory;
  EXPECT_NE("", refusal(pul, factory));
  EXPECT_EQ(std::vector<unsigned int>{7}, warnings.lines);
  // The listener is a local that dies with the test body, but the context lives on until TearDown,
  // so the pointer is cleared first.
  ctx->setMessageListener(nullptr);
}

TEST_F(UpdateFactoryTest, MergingKeepsEveryPrimitiveInOrder)
{
  PendingUpdateList pul(at(1, PendingUpdate::DELETE, c));
  pul.addUpdate(at(2, PendingUpdate::DELETE, d));
  // Merging a list with itself must append just the primitives present at the start: lines "12"
  // become "1212". A merge that walked the source while growing it could run on or use invalid
  // iterators.
  pul.mergeUpdates(pul);
  std::string lines;
  for(const PendingUpdate &u : pul) lines += std::to_string(u.getLine());
  EXPECT_EQ("1212", lines);
  // A primitive may be built with neither value nor location; the missing value then reads back as
  // empty.
  EXPECT_TRUE(PendingUpdate(PendingUpdate::RENAME, c, Item::Ptr(), nullptr).getValue().isEmpty());
}

} // namespace
