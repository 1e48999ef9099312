// Variable stores: run-time bindings with parent fallback, read counts,
// copies and closure capture, the single-variable store, and the scoped
// static records of variables.
#include <gtest/gtest.h>

#include <memory>

#include "ContextFixtures.hpp"
#include "ast/StaticAnalysis.hpp"
#include "context/ContextHelpers.hpp"
#include "context/SingleVarStore.hpp"
#include "context/VarStoreImpl.hpp"
#include "context/VarTypeStoreImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "runtime/ResultImpl.hpp"

using namespace ctxtest;

namespace {

std::u16string read(const VariableStore &store, const XMLCh *uri, const XMLCh *name)
{
  Result r = store.getVar(uri, name);
  if(r.isNull()) return u"<unbound>";
  std::u16string out;
  for(Item::Ptr i = r->next(nullptr); !i.isNull(); i = r->next(nullptr)) {
    if(!out.empty()) out += u",";
    out += i->asString(nullptr);
  }
  return out;
}

std::u16string listed(const VariableStore &store)
{
  VariableStore::VarNames names;
  store.getInScopeVariables(names);
  std::u16string out;
  for(const auto &n : names) {
    if(!out.empty()) out += u" ";
    out += u"{" + (n.first ? std::u16string(n.first) : u"") + u"}" + n.second;
  }
  return out;
}

class VarStoreTest : public ::testing::Test
{
protected:
  XPath2MemoryManagerImpl mm;
  const unsigned int unlimited = ResultBufferImpl::UNLIMITED_COUNT;
};

TEST_F(VarStoreTest, LooksUpOwnBindingsThenTheParent)
{
  VarStoreImpl outer(&mm, nullptr), inner(&mm, &outer);
  outer.setVar(u"urn:a", u"x", Result(seqOf({u"outer"})), unlimited);
  outer.setVar(nullptr, u"y", Result(seqOf({u"y"})), unlimited);
  inner.setVar(u"urn:a", u"x", Result(seqOf({u"inner"})), unlimited);

  struct Case
  {
    const XMLCh *uri, *name;
    std::u16string expected;
  } cases[] = {
    {u"urn:a", u"x", u"inner"},
    {u"urn:b", u"x", u"<unbound>"},
    // No namespace: null and empty URIs are the same.
    {u"", u"y", u"y"},
    {nullptr, u"y", u"y"},
    {nullptr, u"z", u"<unbound>"},
  };
  for(const Case &c : cases) EXPECT_EQ(read(inner, c.uri, c.name), c.expected) << narrow(str(c.name));

  EXPECT_EQ(listed(inner), u"{urn:a}x {}y {urn:a}x");
}

TEST_F(VarStoreTest, NamesAnswerAlikeAtTheBindingsAddressesAndElsewhere)
{
  // Lookups by strings at other addresses than the bound ones, and by the
  // bound strings themselves (as a reference sharing the pooled name holds
  // them): names sharing a first letter, differing in their first or last
  // letter, a prefix of a name, the same name in another namespace, and no
  // namespace written as null or empty.
  VarStoreImpl store(&mm, nullptr);
  store.setVar(u"urn:a", u"ab", Result(seqOf({u"ab-a"})), unlimited);
  store.setVar(nullptr, u"ab", Result(seqOf({u"ab"})), unlimited);
  store.setVar(u"urn:a", u"ac", Result(seqOf({u"ac-a"})), unlimited);
  store.setVar(u"", u"bb", Result(seqOf({u"bb"})), unlimited);

  struct Case
  {
    const char16_t *uri, *name;
    std::u16string expected;
  } cases[] = {
    {u"urn:a", u"ab", u"ab-a"}, {nullptr, u"ab", u"ab"},       {u"", u"ab", u"ab"},
    {u"urn:a", u"ac", u"ac-a"}, {nullptr, u"bb", u"bb"},       {u"urn:a", u"a", u"<unbound>"},
    {u"urn:a", u"abc", u"<unbound>"}, {u"urn:a", u"bb", u"<unbound>"}, {u"urn:b", u"ab", u"<unbound>"},
    {nullptr, u"ac", u"<unbound>"}, {nullptr, u"", u"<unbound>"}, {nullptr, nullptr, u"<unbound>"},
  };
  for(const Case &c : cases) {
    // Copies, so that no string is the bound one.
    std::u16string uri = c.uri ? c.uri : u"", name = c.name ? c.name : u"";
    EXPECT_EQ(read(store, c.uri ? uri.c_str() : nullptr, c.name ? name.c_str() : nullptr), c.expected)
      << narrow(name);
  }

  VariableStore::VarNames names;
  store.getInScopeVariables(names);
  ASSERT_EQ(names.size(), 4u);
  // Newest first: each bound pair, its value, and the value of the bound
  // name in the other namespace (urn:a for none, none for urn:a).
  const std::u16string own[] = {u"bb", u"ac-a", u"ab", u"ab-a"};
  const std::u16string other[] = {u"<unbound>", u"<unbound>", u"ab-a", u"ab"};
  for(size_t k = 0; k < names.size(); ++k) {
    const VariableStore::VarNames::value_type &n = names[k];
    const bool inA = n.first != nullptr && *n.first != 0;
    EXPECT_EQ(read(store, n.first, n.second), own[k]) << k;
    EXPECT_EQ(read(store, inA ? nullptr : u"urn:a", n.second), other[k]) << k;
  }
  // A sole item asked by the bound strings and by copies alike.
  store.setVar(nullptr, u"one", Result(seqOf({u"1"})), unlimited);
  EXPECT_EQ(read(store, nullptr, u"one"), u"1");
  names.clear();
  store.getInScopeVariables(names);
  const std::u16string copy = u"one";
  for(const XMLCh *name : {names.front().second, static_cast<const XMLCh *>(copy.c_str())}) {
    Item::Ptr sole = store.getSoleItem(nullptr, name);
    ASSERT_TRUE(sole.notNull());
    EXPECT_EQ(std::u16string(sole->asString(nullptr)), u"1");
    EXPECT_TRUE(store.getSoleItem(u"urn:a", name).isNull());
  }
}

TEST_F(VarStoreTest, RebindingReplacesInPlace)
{
  VarStoreImpl store(&mm, nullptr);
  store.setVar(nullptr, u"a", Result(seqOf({u"1"})), unlimited);
  store.setVar(nullptr, u"b", Result(seqOf({u"2"})), unlimited);
  store.setVar(u"", u"a", Result(seqOf({u"3"})), unlimited);
  EXPECT_EQ(read(store, nullptr, u"a"), u"3");
  EXPECT_EQ(listed(store), u"{}b {}a");
  store.clear();
  EXPECT_EQ(read(store, nullptr, u"a"), u"<unbound>");
}

TEST_F(VarStoreTest, BindingsInTheStoreAndOnTheHeapLiveAlike)
{
  // The first bindings are kept in the store itself, later ones apart:
  // lookup, rebinding, copying and clearing treat both kinds alike, and a
  // cleared store binds in its own space again.
  VarStoreImpl store(&mm, nullptr);
  const XMLCh *const names[] = {u"a", u"b", u"c", u"d", u"e"};
  const XMLCh *const values[] = {u"1", u"2", u"3", u"4", u"5"};
  for(int i = 0; i < 5; ++i) store.setVar(nullptr, names[i], Result(seqOf({values[i]})), unlimited);
  store.setVar(nullptr, u"a", Result(seqOf({u"10"})), unlimited);
  store.setVar(nullptr, u"e", Result(seqOf({u"50"})), unlimited);
  VarStoreImpl copy(store, &mm);
  for(const VarStoreImpl *s : {&store, &copy}) {
    EXPECT_EQ(read(*s, nullptr, u"a"), u"10");
    EXPECT_EQ(read(*s, nullptr, u"c"), u"3");
    EXPECT_EQ(read(*s, nullptr, u"e"), u"50");
  }
  EXPECT_EQ(listed(store), u"{}e {}d {}c {}b {}a");
  store.clear();
  EXPECT_EQ(read(store, nullptr, u"b"), u"<unbound>");
  EXPECT_EQ(read(copy, nullptr, u"b"), u"2");
  for(int i = 0; i < 3; ++i) store.setVar(nullptr, names[i], Result(seqOf({values[4 - i]})), unlimited);
  EXPECT_EQ(listed(store), u"{}c {}b {}a");
  EXPECT_EQ(read(store, nullptr, u"a"), u"5");
  EXPECT_EQ(read(store, nullptr, u"c"), u"3");
}

TEST_F(VarStoreTest, ReadCountsAreSharedByCopies)
{
  VarStoreImpl store(&mm, nullptr);
  store.setVar(nullptr, u"once", Result(seqOf({u"v"})), 1);
  EXPECT_EQ(read(store, nullptr, u"once"), u"v");
  EXPECT_EQ(read(store, nullptr, u"once"), u"<unbound>");

  // Two reads allowed: one through the copy and one through the store use
  // them up for the store.
  store.setVar(nullptr, u"twice", Result(seqOf({u"w"})), 2);
  VarStoreImpl copy(store, &mm);
  EXPECT_EQ(read(copy, nullptr, u"twice"), u"w");
  EXPECT_EQ(read(store, nullptr, u"twice"), u"w");
  EXPECT_EQ(read(store, nullptr, u"twice"), u"<unbound>");

  store.setVar(nullptr, u"any", Result(seqOf({u"a", u"b"})), unlimited);
  VarStoreImpl copy2(store, &mm);
  for(int i = 0; i < 3; ++i) {
    EXPECT_EQ(read(store, nullptr, u"any"), u"a,b");
    EXPECT_EQ(read(copy2, nullptr, u"any"), u"a,b");
  }
}

TEST_F(VarStoreTest, CaptureKeepsTheValuesOfTheMoment)
{
  VarStoreImpl source(&mm, nullptr);
  source.setVar(nullptr, u"x", Result(seqOf({u"before"})), unlimited);
  source.setVar(nullptr, u"unused", Result(seqOf({u"u"})), unlimited);
  StaticAnalysis sa(&mm);
  sa.variableUsed(nullptr, u"x");

  VarStoreImpl closure(&mm, nullptr);
  closure.cacheVariableStore(sa, &source);
  source.setVar(nullptr, u"x", Result(seqOf({u"after"})), unlimited);

  EXPECT_EQ(read(closure, nullptr, u"x"), u"before");
  EXPECT_EQ(read(closure, nullptr, u"x"), u"before");
  EXPECT_EQ(read(closure, nullptr, u"unused"), u"<unbound>");
}

TEST_F(VarStoreTest, ASoleItemIsKnownOnlyOnceTheValueIsReadWhole)
{
  // getSoleItem answers from what the buffer holds and pulls nothing: a
  // value not yet read, read only in part or of two items gives null, and
  // a bound name that cannot tell hides the parent's binding of it.
  VarStoreImpl outer(&mm, nullptr), store(&mm, &outer);
  outer.setVar(nullptr, u"p", Result(Text::make(u"parent")), unlimited);
  outer.setVar(nullptr, u"x", Result(Text::make(u"hidden")), unlimited);
  store.setVar(nullptr, u"x", Result(seqOf({u"one"})), unlimited);
  store.setVar(nullptr, u"two", Result(seqOf({u"a", u"b"})), unlimited);
  store.setVar(nullptr, u"none", Result(Sequence()), unlimited);

  auto sole = [&](const XMLCh *name) {
    Item::Ptr item = store.getSoleItem(nullptr, name);
    return item.isNull() ? std::u16string(u"<null>") : std::u16string(item->asString(nullptr));
  };
  EXPECT_EQ(sole(u"x"), u"<null>");
  EXPECT_EQ(sole(u"p"), u"parent");
  EXPECT_EQ(sole(u"unbound"), u"<null>");

  Result part = store.getVar(nullptr, u"x");
  part->next(nullptr);
  EXPECT_EQ(sole(u"x"), u"<null>");
  EXPECT_TRUE(part->next(nullptr).isNull());
  EXPECT_EQ(sole(u"x"), u"one");

  for(const XMLCh *name : {u"two", u"none"}) {
    EXPECT_EQ(read(store, nullptr, name), name == std::u16string(u"two") ? u"a,b" : u"");
    EXPECT_EQ(sole(name), u"<null>") << narrow(str(name));
  }

  // A capture binds a value known as one item as that item, and reads the
  // others through their buffers.
  StaticAnalysis sa(&mm);
  sa.variableUsed(nullptr, u"x");
  sa.variableUsed(nullptr, u"two");
  VarStoreImpl closure(&mm, nullptr);
  closure.cacheVariableStore(sa, &store);
  Item::Ptr captured = closure.getSoleItem(nullptr, u"x");
  ASSERT_TRUE(captured.notNull());
  EXPECT_EQ(std::u16string(captured->asString(nullptr)), u"one");
  EXPECT_EQ(read(closure, nullptr, u"x"), u"one");
  EXPECT_EQ(read(closure, nullptr, u"two"), u"a,b");
}

TEST_F(VarStoreTest, SingleVariableStandsInFrontWhileInstalled)
{
  TestConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx(new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(
    &conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
  ctx->setExternalVariable(nullptr, u"y", seqOf({u"outside"}));
  const VariableStore *before = ctx->getVariableStore();
  {
    SingleVarStore single;
    single.value = seqOf({u"a", u"b"});
    AutoVariableStoreReset reset(ctx.get());
    single.setAsVariableStore(nullptr, u"x", ctx.get());
    EXPECT_EQ(read(*ctx->getVariableStore(), u"", u"x"), u"a,b");
    EXPECT_EQ(read(*ctx->getVariableStore(), u"", u"x"), u"a,b");
    EXPECT_EQ(read(*ctx->getVariableStore(), nullptr, u"y"), u"outside");
    EXPECT_EQ(listed(*ctx->getVariableStore()), u"{}x {}y");
  }
  EXPECT_EQ(ctx->getVariableStore(), before);
  EXPECT_EQ(read(*ctx->getVariableStore(), nullptr, u"x"), u"<unbound>");
}

TEST_F(VarStoreTest, TypeStoreScopesHideAsTheirKindSays)
{
  VarTypeStoreImpl store(&mm);
  StaticAnalysis global(&mm), outer(&mm), inner(&mm), second(&mm);

  EXPECT_EQ(store.getVar(u"urn:never", u"g"), nullptr);
  store.declareGlobalVar(u"urn:v", u"g", global);
  store.addLogicalBlockScope();
  store.declareVar(u"urn:v", u"x", outer);

  // Through a logical block everything stays visible.
  store.addLogicalBlockScope();
  EXPECT_EQ(store.getVar(u"urn:v", u"x"), &outer);
  store.declareVar(u"urn:v", u"x", inner);
  EXPECT_EQ(store.getVar(u"urn:v", u"x"), &inner);
  store.declareVar(u"urn:v", u"x", second);
  EXPECT_EQ(store.getVar(u"urn:v", u"x"), &second);
  store.removeScope();
  EXPECT_EQ(store.getVar(u"urn:v", u"x"), &outer);

  // A local scope hides all but the globals.
  store.addLocalScope();
  EXPECT_EQ(store.getVar(u"urn:v", u"x"), nullptr);
  EXPECT_EQ(store.getVar(u"urn:v", u"g"), &global);
  store.removeScope();

  store.declareGlobalVar(u"urn:v", u"g", second);
  EXPECT_EQ(store.getGlobalVar(u"urn:v", u"g"), &second);
  EXPECT_EQ(store.getGlobalVar(u"urn:v", u"x"), nullptr);

  // No namespace is one namespace, however it is written.
  store.declareGlobalVar(nullptr, u"n", global);
  EXPECT_EQ(store.getVar(u"", u"n"), &global);

  store.clear();
  EXPECT_EQ(store.getVar(u"urn:v", u"x"), nullptr);
  EXPECT_EQ(store.getVar(u"urn:v", u"g"), nullptr);
}

} // namespace
