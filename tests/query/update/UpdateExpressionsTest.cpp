// The updating expressions built by hand over a parsed document: the
// primitives each one makes, its checks and their messages, the static
// rules of updating operands, fn:put, and the apply-updates and transform
// nodes applying through a recording update factory.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
#include "context/ItemFactory.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "ast/XQFunction.hpp"
#include "ast/XQContentSequence.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/Vintrel.hpp"
#include "functions/FunctionPut.hpp"
#include "update/UApplyUpdates.hpp"
#include "update/UDelete.hpp"
#include "update/UInsert.hpp"
#include "update/UReplace.hpp"
#include "update/URename.hpp"
#include "update/UTransform.hpp"
#include "context/UpdateFactory.hpp"

#include "UpdateTestSupport.hpp"

namespace {

using updtest::Items;
using updtest::narrow;

// Records the primitives it is asked to apply, by kind number and target.
class Recorder : public UpdateFactory
{
public:
  explicit Recorder(std::vector<PendingUpdate> *seen) : seen_(seen) {}
#define RECORD(op) \
  void op(const PendingUpdate &u, DynamicContext *) override { seen_->push_back(u); }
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
  void completeUpdate(DynamicContext *) override {}

private:
  std::vector<PendingUpdate> *seen_;
};

// FastXDM documents, with a factory that records what it is given.
class RecordingConfiguration : public FastXDMConfiguration
{
public:
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *memMgr) override
  {
    ++factories;
    if(readOnly) return FastXDMConfiguration::createUpdateFactory(memMgr);
    return new(memMgr) Recorder(&applied);
  }
  // Hands out the read-only document model's own factory.
  bool readOnly = false;
  int factories = 0;
  std::vector<PendingUpdate> applied;
};

class UpdateExpressionsTest : public ::testing::Test
{
protected:
  void SetUp() override { start(Vintrel::UPDATE); }
  void TearDown() override
  {
    dropItems();
    nodes.clear();
    conf.applied.clear();
    ctx.reset();
  }

  void dropItems()
  {
    for(Items *i : made) i->drop();
    made.clear();
  }

  void start(int language)
  {
    dropItems();
    nodes.clear();
    ctx.reset();
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(
      &conf, static_cast<Vintrel::Language>(language), xercesc::XMLPlatformUtils::fgMemoryManager));
    mm = ctx->getMemoryManager();
    std::string xml = "<e xmlns:p='urn:p' xmlns='urn:d' a='1'><c/>t<!--k--><?pi v?></e>";
    Node::Ptr doc = parse(xml);
    Node::Ptr e = children(doc)[0];
    std::vector<Node::Ptr> kids = children(e);
    Result attrs = e->dmAttributes(ctx.get(), nullptr);
    nodes = {doc, e, kids[0], kids[1], kids[2], kids[3], static_cast<const Node *>(attrs->next(ctx.get()).get())};
    // An attribute in urn:other with the prefix p, and a parentless copy.
    Node::Ptr z = children(parse("<z xmlns:p='urn:other' p:x='1' y='2'/>"))[0];
    Result zattrs = z->dmAttributes(ctx.get(), nullptr);
    for(Item::Ptr a = zattrs->next(ctx.get()); a.notNull(); a = zattrs->next(ctx.get()))
      nodes.push_back(static_cast<const Node *>(a.get()));
  }

  Node::Ptr parse(const std::string &xml)
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "u.xml");
    return static_cast<DynamicContext *>(ctx.get())->parseDocument(src);
  }
  std::vector<Node::Ptr> children(const Node::Ptr &n)
  {
    std::vector<Node::Ptr> out;
    Result r = n->dmChildren(ctx.get(), nullptr);
    for(Item::Ptr i = r->next(ctx.get()); i.notNull(); i = r->next(ctx.get()))
      out.push_back(static_cast<const Node *>(i.get()));
    return out;
  }

  // The fixture's nodes.
  Node::Ptr doc() { return nodes[0]; }
  Node::Ptr e() { return nodes[1]; }
  Node::Ptr c() { return nodes[2]; }
  Node::Ptr text() { return nodes[3]; }
  Node::Ptr comment() { return nodes[4]; }
  Node::Ptr pi() { return nodes[5]; }
  Node::Ptr attrA() { return nodes[6]; }
  Node::Ptr otherPX() { return nodes[7]; }
  Node::Ptr attrY() { return nodes[8]; }

  Items *of(std::vector<Item::Ptr> items, const StaticType &type)
  {
    made.push_back(new(mm) Items(items, type, mm));
    return made.back();
  }
  Items *node(const Node::Ptr &n) { return of({n}, StaticType(StaticType::NODE_TYPE, 1, 1)); }
  Items *none() { return of({}, StaticType()); }
  Items *strings(std::vector<const XMLCh *> values)
  {
    std::vector<Item::Ptr> items;
    for(const XMLCh *v : values) items.push_back(ctx->getItemFactory()->createString(v, ctx.get()));
    return of(items, StaticType(StaticType::STRING_TYPE, 0, StaticType::UNLIMITED));
  }
  Items *qname(const XMLCh *uri, const XMLCh *prefix, const XMLCh *local)
  {
    return of({ctx->getItemFactory()->createQName(uri, prefix, local, ctx.get())},
              StaticType(StaticType::QNAME_TYPE, 1, 1));
  }

  // A parentless copy of `n`.
  Node::Ptr copy(const Node::Ptr &n)
  {
    ASTNode *content = compile(new(mm) XQContentSequence(node(n), mm));
    return static_cast<const Node *>(content->createResult(ctx.get(), 0)->next(ctx.get()).get());
  }

  ASTNode *compile(ASTNode *n)
  {
    n = n->staticResolution(ctx.get());
    return n->staticTyping(ctx.get(), nullptr);
  }
  // "kind>target-kind:value-count" per primitive.
  std::string primitives(const PendingUpdateList &pul)
  {
    std::string out;
    for(const PendingUpdate &u : pul) {
      if(!out.empty()) out += " ";
      out += std::to_string(u.getType()) + ">" + narrow(u.getTarget()->dmNodeKind()) + ":" +
             std::to_string(u.getValue().getLength());
    }
    return out;
  }
  // The primitives of `n` compiled, or the message of the error raised.
  std::string updates(ASTNode *n)
  {
    try {
      return primitives(compile(n)->createUpdateList(ctx.get()));
    }
    catch(const XQException &ex) {
      return narrow(ex.getError());
    }
  }

  RecordingConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
  XPath2MemoryManager *mm = nullptr;
  std::vector<Node::Ptr> nodes;
  std::vector<Items *> made;
};

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

TEST_F(UpdateExpressionsTest, InsertsPutAttributesFirstAndBesideTheTargetOnItsParent)
{
  const StaticType nodes(StaticType::NODE_TYPE, 2, 2);
  // Source: an attribute, then an element.
  EXPECT_EQ("1>element:1 0>element:1", updates(new(mm) UInsertInto(of({attrY(), c()}, nodes), node(e()), mm)));
  EXPECT_EQ("1>element:1 7>element:1", updates(new(mm) UInsertAsFirst(of({attrY(), c()}, nodes), node(e()), mm)));
  EXPECT_EQ("1>element:1 8>element:1", updates(new(mm) UInsertAsLast(of({attrY(), c()}, nodes), node(e()), mm)));
  EXPECT_EQ("1>element:1 5>element:1", updates(new(mm) UInsertBefore(of({attrY(), c()}, nodes), node(c()), mm)));
  EXPECT_EQ("1>element:1 6>text:1", updates(new(mm) UInsertAfter(of({attrY(), c()}, nodes), node(text()), mm)));
  // Content into a document, and an empty source.
  EXPECT_EQ("0>document:2", updates(new(mm) UInsertInto(of({c(), text()}, nodes), node(doc()), mm)));
  EXPECT_EQ("", updates(new(mm) UInsertInto(none(), node(e()), mm)));
}

TEST_F(UpdateExpressionsTest, InsertChecks)
{
  const StaticType two(StaticType::NODE_TYPE, 2, 2);
  struct Case {
    const char *name;
    ASTNode *expr;
    std::string error;
  } cases[] = {
    {"attribute after text", new(mm) UInsertAsLast(of({text(), attrY()}, two), node(doc()), mm),
     "Attribute nodes must occur before other nodes in the source expression for an insert as last expression "
     "[err:XUTY0004]"},
    {"empty target, empty source", new(mm) UInsertInto(none(), of({}, StaticType(StaticType::NODE_TYPE, 0, 1)), mm),
     "[err:XUDY0027]"},
    {"text target", new(mm) UInsertInto(none(), node(text()), mm),
     "It is a type error for the target expression of an insert into expression not to be a single element or "
     "document [err:XUTY0005]"},
    {"attribute target", new(mm) UInsertBefore(none(), node(attrA()), mm),
     "The target node of an insert before expression must be a single element, text, comment, or processing "
     "instruction node [err:XUTY0006]"},
    {"parentless target", new(mm) UInsertAfter(none(), node(doc()), mm), "[err:XUTY0006]"},
    {"attribute into a document", new(mm) UInsertInto(node(attrY()), node(doc()), mm), "[err:XUTY0022]"},
    {"attribute beside a document child", new(mm) UInsertBefore(node(attrY()), node(e()), mm), "[err:XUDY0030]"},
    {"prefix bound elsewhere", new(mm) UInsertAsFirst(node(otherPX()), node(e()), mm),
     "Implied namespace binding for the insert as first expression (\"p\" -> \"urn:other\") conflicts with those "
     "already existing on the parent element of the target attribute [err:XUDY0023]"},
    {"conflict reported before the document check", new(mm) UInsertInto(node(otherPX()), node(doc()), mm),
     "[err:XUTY0022]"},
  };
  for(Case &k : cases) EXPECT_TRUE(has(updates(k.expr), k.error)) << k.name << ": " << updates(k.expr);

  // Two target nodes fail before the source is evaluated.
  Items *source = node(c());
  std::string got = updates(new(mm) UInsertInto(source, of({e(), e()}, StaticType(StaticType::NODE_TYPE, 1, 2)), mm));
  EXPECT_TRUE(has(got, "the sequence contains more than one item [err:XUTY0005]")) << got;
  EXPECT_EQ(0, source->evaluations);
}

TEST_F(UpdateExpressionsTest, DeleteReplaceAndReplaceValue)
{
  const StaticType three(StaticType::NODE_TYPE, 3, 3);
  EXPECT_EQ("4>element:0 4>text:0 4>element:0", updates(new(mm) UDelete(of({c(), text(), c()}, three), mm)));
  EXPECT_EQ("", updates(new(mm) UDelete(none(), mm)));
  EXPECT_TRUE(has(updates(new(mm) UDelete(strings({u"x"}), mm)), "[err:XUTY0007]"));

  EXPECT_EQ("10>element:0", updates(new(mm) UReplace(node(c()), none(), mm)));
  EXPECT_EQ("9>attribute:1", updates(new(mm) UReplace(node(attrA()), node(attrY()), mm)));
  EXPECT_EQ("The with expression of a replace expression must not contain attributes when not replacing an "
            "attribute [err:XUTY0010]",
            updates(new(mm) UReplace(node(c()), of({text(), attrY()}, StaticType(StaticType::NODE_TYPE, 2, 2)), mm)));
  EXPECT_EQ("The with expression of a replace expression must only contain attributes when replacing an attribute "
            "[err:XUTY0011]",
            updates(new(mm) UReplace(node(attrA()), node(text()), mm)));
  EXPECT_EQ("The target expression of a replace expression does not return a single node that is not a document "
            "node [err:XUTY0008]",
            updates(new(mm) UReplace(node(doc()), none(), mm)));

  // A parentless node is refused before the with expression is evaluated;
  // replace value of needs no parent.
  Items *with = node(text());
  EXPECT_EQ("The target node of a replace expression does not have a parent [err:XUDY0009]",
            updates(new(mm) UReplace(node(copy(c())), with, mm)));
  EXPECT_EQ(0, with->evaluations);
  EXPECT_EQ("11>element:1", updates(new(mm) UReplaceValueOf(node(copy(c())), none(), mm)));
  EXPECT_TRUE(has(updates(new(mm) UInsertBefore(none(), node(copy(c())), mm)), "[err:XUDY0029]"));
}

TEST_F(UpdateExpressionsTest, ReplaceValueJoinsAndChecksCommentsAndInstructions)
{
  PendingUpdateList pul =
    compile(new(mm) UReplaceValueOf(node(c()), strings({u"1", u"2", u"3"}), mm))->createUpdateList(ctx.get());
  EXPECT_EQ("11>element:1", primitives(pul));
  EXPECT_EQ("1 2 3", narrow(pul.begin()->getValue().first()->asString(ctx.get())));

  const std::string adjacent = "The replace value of expression would result in a comment node whose content "
                               "contains two adjacent hyphens [err:XQDY0072]";
  const std::string ending = "The replace value of expression would result in a comment node whose content ends "
                             "with a hyphen [err:XQDY0072]";
  const std::string marker = "The replace value of expression would result in a processing instruction node whose "
                             "content includes the string \"?>\" [err:XQDY0026]";
  struct Case {
    Node::Ptr target;
    const XMLCh *value;
    std::string result;
  } cases[] = {
    {comment(), u"a-b", "2>comment:1"}, {comment(), u"a--b", adjacent}, {comment(), u"ab-", ending},
    {comment(), u"-", ending},          {pi(), u"a?b>c", "2>processing-instruction:1"},
    {pi(), u"x?>y", marker},            {pi(), u"??>", marker},
    {text(), u"--?>", "2>text:1"},      {attrA(), u"a--", "2>attribute:1"},
  };
  for(Case &k : cases)
    EXPECT_EQ(k.result, updates(new(mm) UReplaceValueOf(node(k.target), strings({k.value}), mm))) << narrow(k.value);
  EXPECT_TRUE(has(updates(new(mm) UReplaceValueOf(node(doc()), none(), mm)), "[err:XUTY0008]"));
}

TEST_F(UpdateExpressionsTest, RenameChecksTheNameByTheTargetsKind)
{
  struct Case {
    const char *name;
    Node::Ptr target;
    const XMLCh *uri, *prefix;
    std::string result;
  } cases[] = {
    {"unbound prefix", c(), u"urn:q", u"q", "3>element:1"},
    {"bound elsewhere", c(), u"urn:q", u"p",
     "Implied namespace binding for the rename expression (\"p\" -> \"urn:q\") conflicts with those already "
     "existing on the target element [err:XUDY0023]"},
    {"no namespace against a default", c(), nullptr, nullptr, "[err:XUDY0023]"},
    {"attribute, prefix bound on the parent", attrA(), u"urn:q", u"p",
     "Implied namespace binding for the rename expression (\"p\" -> \"urn:q\") conflicts with those already "
     "existing on the parent element of the target attribute [err:XUDY0023]"},
    {"attribute, no namespace", attrA(), nullptr, nullptr, "3>attribute:1"},
    {"instruction, prefixed", pi(), u"urn:p", u"p",
     "The target of a rename expression is a processing instruction node, and the new name expression returned a "
     "QName with a non-empty namespace prefix [err:XUDY0025]"},
    {"instruction, unprefixed", pi(), nullptr, nullptr, "3>processing-instruction:1"},
    {"text", text(), nullptr, nullptr,
     "It is a type error for the target expression of a rename expression not to be a single element, attribute or "
     "processing instruction [err:XUTY0012]"},
  };
  for(Case &k : cases) {
    std::string got = updates(new(mm) URename(node(k.target), qname(k.uri, k.prefix, u"n"), mm));
    EXPECT_TRUE(has(got, k.result)) << k.name << ": " << got;
  }
  // Known statically to be a text node.
  std::string got = updates(new(mm) URename(of({text()}, StaticType(StaticType::TEXT_TYPE, 1, 1)),
                                            qname(nullptr, nullptr, u"n"), mm));
  EXPECT_TRUE(has(got, "[err:XUTY0012]")) << got;
  // A name given as text is read as a QName in the expression's scope.
  EXPECT_EQ("3>attribute:1", updates(new(mm) URename(node(attrA()), strings({u"n"}), mm)));
  got = updates(new(mm) URename(node(c()), strings({u"1bad"}), mm));
  EXPECT_TRUE(has(got, "[err:XQDY0074]")) << got;
  got = updates(new(mm) URename(node(c()), of({ctx->getItemFactory()->createInteger(1, ctx.get())},
                                              StaticType(StaticType::DECIMAL_TYPE, 1, 1)),
                                mm));
  EXPECT_TRUE(has(got, "[err:XPTY0004]")) << got;
}

TEST_F(UpdateExpressionsTest, UpdatingOperandsAreStaticErrors)
{
  auto upd = [this] { return node(c())->updating(); };
  struct Case {
    ASTNode *expr;
    const char *text;
  } cases[] = {
    {new(mm) UInsertInto(upd(), node(e()), mm), "source expression of an insert expression"},
    {new(mm) UInsertBefore(node(c()), upd(), mm), "target expression of an insert expression"},
    {new(mm) UDelete(upd(), mm), "target expression of a delete expression"},
    {new(mm) UReplace(upd(), node(c()), mm), "target expression of a replace expression"},
    {new(mm) UReplace(node(c()), upd(), mm), "with expression of a replace expression"},
    {new(mm) URename(upd(), qname(nullptr, nullptr, u"n"), mm), "target expression of a rename expression"},
  };
  for(Case &k : cases)
    EXPECT_EQ(std::string("It is a static error for the ") + k.text + " to be an updating expression [err:XUST0001]",
              updates(k.expr));
}

TEST_F(UpdateExpressionsTest, PutResolvesAgainstTheStaticBaseURI)
{
  auto put = [this](ASTNode *n, ASTNode *uri) {
    VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
    args.push_back(n);
    if(uri != nullptr) args.push_back(uri);
    return new(mm) FunctionPut(args, mm);
  };
  ctx->setBaseURI(u"file:///data/");
  PendingUpdateList pul = compile(put(node(doc()), strings({u"out.xml"})))->createUpdateList(ctx.get());
  EXPECT_EQ("12>document:1", primitives(pul));
  EXPECT_EQ("file:///data/out.xml", narrow(pul.begin()->getValue().first()->asString(ctx.get())));

  EXPECT_EQ("The argument to fn:put is not a document or element node [err:FOUP0001]",
            updates(put(node(text()), none())));
  EXPECT_EQ("The uri argument to fn:put is empty [err:FOUP0002]", updates(put(node(doc()), none())));
  EXPECT_EQ("The uri argument to fn:put is empty [err:FOUP0002]", updates(put(node(c()), nullptr)));
  EXPECT_EQ("The argument to fn:put is not a valid xs:anyURI [err:FOUP0002]",
            updates(put(node(doc()), strings({u"a b:\\%zz"}))));
  ctx->setBaseURI(nullptr);
  EXPECT_EQ("Base uri undefined in the static context [err:FONS0005]",
            updates(put(node(doc()), strings({u"file:///x.xml"}))));

  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  args.push_back(node(doc()));
  EXPECT_NE(nullptr, ctx->lookUpFunction(XQFunction::XMLChFunctionURI, u"put", args));
}

TEST_F(UpdateExpressionsTest, PutIsUnknownWithoutTheUpdateFlag)
{
  start(Vintrel::XQUERY);
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  args.push_back(node(doc()));
  EXPECT_EQ(nullptr, ctx->lookUpFunction(XQFunction::XMLChFunctionURI, u"put", args));
}

TEST_F(UpdateExpressionsTest, ApplyUpdatesAppliesOnTheFirstPullOnly)
{
  Items *body = none();
  EXPECT_EQ(body, compile(new(mm) UApplyUpdates(body, mm)));

  ASTNode *apply = compile(new(mm) UApplyUpdates(new(mm) UDelete(node(c()), mm), mm));
  ASSERT_EQ(ASTNode::UAPPLY_UPDATES, apply->getType());
  EXPECT_FALSE(apply->getStaticAnalysis().isUpdating());
  {
    Result never = apply->createResult(ctx.get(), 0);
  }
  EXPECT_EQ(0, conf.factories);
  Result r = apply->createResult(ctx.get(), 0);
  EXPECT_TRUE(r->next(ctx.get()).isNull());
  EXPECT_TRUE(r->next(ctx.get()).isNull());
  EXPECT_EQ(1, conf.factories);
  ASSERT_EQ(1u, conf.applied.size());
  EXPECT_EQ(PendingUpdate::DELETE, conf.applied[0].getType());
}

class TransformTest : public UpdateExpressionsTest
{
protected:
  CopyBinding *binding(const XMLCh *name, ASTNode *expr)
  {
    return new(mm->allocate(sizeof(CopyBinding))) CopyBinding(mm, name, expr);
  }
  UTransform *transform(std::vector<CopyBinding *> bindings, ASTNode *modify, ASTNode *ret)
  {
    VectorOfCopyBinding *v =
      new(mm->allocate(sizeof(VectorOfCopyBinding))) VectorOfCopyBinding(VintrelAllocator<CopyBinding *>(mm));
    for(CopyBinding *b : bindings) v->push_back(b);
    return new(mm) UTransform(v, modify, ret, mm);
  }
  ASTNode *var(const XMLCh *name) { return new(mm) XQVariable(static_cast<const XMLCh *>(0), name, mm); }
  // The items of the compiled transform's result, or the error's message.
  std::string run(ASTNode *t, std::vector<Item::Ptr> *items = nullptr)
  {
    try {
      Result r = compile(t)->createResult(ctx.get(), 0);
      std::string out;
      for(Item::Ptr i = r->next(ctx.get()); i.notNull(); i = r->next(ctx.get())) {
        if(items != nullptr) items->push_back(i);
        out += narrow(static_cast<const Node *>(i.get())->dmNodeKind()) + " ";
      }
      return out;
    }
    catch(const XQException &ex) {
      return narrow(ex.getError());
    }
  }
};

TEST_F(TransformTest, UpdatesApplyToTheCopiesOnly)
{
  std::vector<Item::Ptr> out;
  EXPECT_EQ("element ", run(transform({binding(u"c", node(e()))}, new(mm) UDelete(var(u"c"), mm), var(u"c")), &out));
  ASSERT_EQ(1u, conf.applied.size());
  const Node::Ptr deleted = conf.applied[0].getTarget();
  EXPECT_FALSE(deleted->uniqueLessThan(static_cast<const Node *>(out[0].get()), ctx.get()) ||
               static_cast<const Node *>(out[0].get())->uniqueLessThan(deleted, ctx.get()));
  EXPECT_TRUE(deleted->uniqueLessThan(e(), ctx.get()) || e()->uniqueLessThan(deleted, ctx.get()));

  EXPECT_EQ("The target node of an update expression in the transform expression is not a node from the copy "
            "clauses [err:XUDY0014]",
            run(transform({binding(u"c", node(e()))}, new(mm) UDelete(node(c()), mm), var(u"c"))));
  // modify () applies nothing and makes no factory.
  conf.factories = 0;
  EXPECT_EQ("element ", run(transform({binding(u"c", node(e()))}, new(mm) XQSequence(mm), var(u"c"))));
  EXPECT_EQ(0, conf.factories);
}

TEST_F(TransformTest, CopyClauses)
{
  EXPECT_TRUE(has(run(transform({binding(u"c", of({c(), e()}, StaticType(StaticType::NODE_TYPE, 1, 2)))},
                                new(mm) UDelete(var(u"c"), mm), var(u"c"))),
                  "[err:XUTY0013]"));
  EXPECT_TRUE(has(run(transform({binding(u"c", strings({u"x"}))}, new(mm) UDelete(var(u"c"), mm), var(u"c"))),
                  "[err:XUTY0013]"));
  // An unused clause is never evaluated.
  Items *unused = node(c());
  EXPECT_EQ("element ", run(transform({binding(u"a", node(e())), binding(u"b", unused)},
                                      new(mm) UDelete(var(u"a"), mm), var(u"a"))));
  EXPECT_EQ(0, unused->evaluations);
}

TEST_F(TransformTest, ReleaseGivesBackTheBindings)
{
  // Checked by the sanitizers: every binding and its list are given back.
  ASTNode *t = transform({binding(u"a", new(mm) XQSequence(mm)), binding(u"b", new(mm) XQSequence(mm))},
                         new(mm) UDelete(var(u"a"), mm), var(u"b"));
  t->release();
}

TEST_F(TransformTest, StaticRules)
{
  EXPECT_EQ("It is a static error for the copy expression of a transform expression to be an updating expression "
            "[err:XUST0001]",
            run(transform({binding(u"c", node(e())->updating())}, new(mm) UDelete(var(u"c"), mm), var(u"c"))));
  EXPECT_EQ("The modify expression is not an updating expression [err:XUST0002]",
            run(transform({binding(u"c", node(e()))}, var(u"c"), var(u"c"))));
  EXPECT_EQ("It is a static error for the return expression of a transform expression to be an updating expression "
            "[err:XUST0001]",
            run(transform({binding(u"c", node(e()))}, new(mm) UDelete(var(u"c"), mm), new(mm) UDelete(var(u"c"), mm))));
}

TEST_F(TransformTest, TheReadOnlyModelRefusesAnyChangeButAppliesAnEmptyList)
{
  conf.readOnly = true;
  EXPECT_EQ("element ", run(transform({binding(u"c", node(e()))}, new(mm) XQSequence(mm), var(u"c"))));
  EXPECT_EQ(0, conf.factories);

  ASTNode *apply = compile(new(mm) UApplyUpdates(new(mm) UDelete(node(c()), mm), mm));
  bool refused = false;
  try {
    apply->createResult(ctx.get(), 0)->next(ctx.get());
  }
  catch(const XQException &) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(1, conf.factories);
  // The document is as it was.
  EXPECT_EQ(4u, children(e()).size());
  EXPECT_TRUE(c()->dmParent(ctx.get()).notNull());
}

} // namespace
