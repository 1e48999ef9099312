// The template instructions over FastXDM documents with hand-built template
// rules: the choice of a rule under each mode kind, the built-in rules,
// with-params and their errors, the caller's focus, named calls written and
// computed, and the copy instructions.
#include "FastXDMPathTest.hpp"

#include "ast/XQApplyTemplates.hpp"
#include "ast/XQCallTemplate.hpp"
#include "ast/XQCopy.hpp"
#include "ast/XQCopyOf.hpp"
#include "ast/XQStep.hpp"
#include "events/EventGenerator.hpp"
#include "events/EventHandler.hpp"
#include "ast/XQUserFunction.hpp"
#include "items/ATQNameOrDerived.hpp"

using namespace asttest;

namespace {

typedef XQUserFunction::Mode Mode;

// Element names, text and the type annotations of a copy, one token each.
class Recorder : public EventHandler
{
public:
  // The URI arguments of the events are not logged, so the expected strings below say nothing
  // about namespace URIs beyond the prefixes.
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { log += u"doc{ "; }
  void endDocumentEvent() override { log += u"}doc "; }
  void startElementEvent(const XMLCh *prefix, const XMLCh *, const XMLCh *name) override
  {
    // A null prefix is tested for because building a string from a null pointer is undefined. The
    // start token is the one that shows the prefix.
    log += u"<" + (prefix == nullptr ? std::u16string() : std::u16string(prefix) + u":") + name + u"> ";
  }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *, const XMLCh *type) override
  {
    // The type annotation is passed with the end of the element, so it appears in the closing
    // token, after the local name: </e:untyped>.
    log += u"</" + std::u16string(name) + u":" + type + u"> ";
  }
  void piEvent(const XMLCh *, const XMLCh *) override { log += u"pi "; }
  void textEvent(const XMLCh *value, unsigned int length) override
  {
    // The length is passed separately, so exactly that many characters are taken and no terminator
    // is looked for.
    log += u"'" + std::u16string(value, length) + u"' ";
  }
  void textEvent(const XMLCh *value) override { log += u"'" + std::u16string(value) + u"' "; }
  void commentEvent(const XMLCh *) override { log += u"comment "; }
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *value, const XMLCh *,
                      const XMLCh *type) override
  {
    // Name, value and type of the attribute, as in @a=1:untypedAtomic. The prefix is left out.
    log += u"@" + std::u16string(name) + u"=" + value + u":" + type + u" ";
  }
  void namespaceEvent(const XMLCh *prefix, const XMLCh *) override
  {
    log += u"ns(" + std::u16string(prefix == nullptr ? u"" : prefix) + u") ";
  }
  void endEvent() override {}

  std::u16string log;
};

// A test calls rule() for each template, then prepare(), and only then compiles an apply-templates
// or call-template node against the same context. The copy tests need no rules and compare the
// event log of events() instead, once from the expression and once from the item it builds.
class TemplateTest : public FastXDMPathTest
{
protected:
  void SetUp() override
  {
    FastXDMPathTest::SetUp();
    // Has to come before the first rule(), as names such as m:t are resolved when the template is
    // made.
    ctx->setNamespaceBinding(u"m", u"urn:m");
  }

  // A template rule: `name` (may be null), the element its pattern selects
  // (null: no pattern), its modes (none given: #default when it has a
  // pattern), its parameters and its body. Stage 1 runs and the template is
  // added to the context, in order.
  XQUserFunction *rule(const XMLCh *name, const XMLCh *matches, ASTNode *body, std::vector<Mode *> modes = {},
                       std::initializer_list<const XMLCh *> params = {})
  {
    // A null pattern means the template can be reached by name only.
    VectorOfASTNode *pattern = nullptr;
    if(matches != nullptr) {
      // The list is built in place in memory from the memory manager, as are the nodes around it,
      // so nothing here deletes it. The same holds for the parameter and mode lists below.
      pattern = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
      // One self step with a name test: the node itself is tested, wherever it stands in the tree.
      pattern->push_back(step(XQStep::SELF, matches));
      if(modes.empty()) modes.push_back(new(mm) Mode(Mode::DEFAULT_MODE));
    }
    XQUserFunction::ArgumentSpecs *specs = nullptr;
    if(params.size() != 0) {
      specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
        XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
      for(const XMLCh *p : params) specs->push_back(new(mm) XQUserFunction::ArgumentSpec(p, nullptr, mm));
    }
    XQUserFunction *f = new(mm) XQUserFunction(name, pattern, specs, body, nullptr, mm);
    // A template with neither a pattern nor modes gets no mode list at all, rather than an empty
    // one.
    if(!modes.empty()) {
      XQUserFunction::ModeList *list = new(mm->allocate(sizeof(XQUserFunction::ModeList)))
        XQUserFunction::ModeList(modes.begin(), modes.end(), VintrelAllocator<Mode *>(mm));
      f->setModeList(list);
    }
    f->staticResolutionStage1(ctx.get());
    // The order of the calls to rule() becomes the order of the templates in the context, and the
    // choice between two matching rules depends on it.
    ctx->addTemplate(f);
    rules.push_back(f);
    return f;
  }
  // Stage 2 of every rule, then each typed as a root.
  void prepare()
  {
    // Stage 2 is finished for all the rules before the first one is typed, so typing does not meet
    // a rule that is only half resolved.
    for(XQUserFunction *f : rules) f->staticResolutionStage2(ctx.get());
    for(XQUserFunction *f : rules) {
      // Typing runs once per rule until it is reset. Resetting all of them before each root lets
      // that root's typing go through the rules again instead of stopping at those already done.
      for(XQUserFunction *g : rules) g->resetStaticTypingOnce();
      f->staticTypingOnce(ctx.get(), nullptr);
    }
  }

  TemplateArguments *withParams(std::initializer_list<std::pair<const XMLCh *, ASTNode *>> list)
  {
    TemplateArguments *args = new(mm->allocate(sizeof(TemplateArguments)))
      TemplateArguments(VintrelAllocator<XQTemplateArgument *>(mm));
    // Order and duplicates are kept as given, since tests below rely on both.
    for(const auto &p : list) args->push_back(new(mm) XQTemplateArgument(p.first, p.second, mm));
    return args;
  }
  XQApplyTemplates *apply(const std::vector<Item::Ptr> &select, Mode *mode = nullptr, TemplateArguments *args = nullptr)
  {
    // The selection is typed as any number of nodes whatever it holds, even when it is empty, so
    // the static type does not give the actual content away.
    return new(mm) XQApplyTemplates(items(select, StaticType(StaticType::NODE_TYPE, 0, StaticType::UNLIMITED)),
                                    args, mode, mm);
  }
  VectorOfASTNode args(std::initializer_list<ASTNode *> list)
  {
    return VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm));
  }

  std::u16string events(const ASTNode *node, bool preserveNS = true, bool preserveType = true)
  {
    Recorder rec;
    // generateEvents() may return a further generator instead of finishing its work. This call
    // runs that one into the same recorder, without which the log could end early.
    EventGenerator::generateAndTailCall(node->generateEvents(&rec, dc(), preserveNS, preserveType), &rec, dc());
    return rec.log;
  }
  std::u16string events(const Item::Ptr &item)
  {
    Recorder rec;
    item->generateEvents(&rec, dc(), true, true);
    return rec.log;
  }

  std::vector<XQUserFunction *> rules;
};

TEST_F(TemplateTest, FirstMatchingRuleInListOrderUnderEachModeKind)
{
  // Child 0 of the document is the element r; its children a and b are what is applied.
  Node::Ptr r = child(parse("<r><a/><b/></r>"), 0);
  // Both a rules match in the default mode, and the earlier one has to win, so A2 never appears.
  rule(nullptr, u"a", str(u"A1"));
  rule(nullptr, u"a", str(u"A2"));
  rule(nullptr, u"b", str(u"B-all"), {new(mm) Mode(Mode::ALL_MODES)});
  // The rule names its mode with a prefix, the rows below with URI and local name, so modes have
  // to be compared by their resolved names.
  rule(nullptr, u"a", str(u"A-m"), {new(mm) Mode(u"m:mode")});
  rule(u"m:named", nullptr, str(u"never applied"));
  prepare();

  struct Row
  {
    Mode *mode;
    const char16_t *expected;
  };
  // No mode means the default one, and so does the current mode when no template is running. In
  // m:other only the rule for all modes is left, and a falls to the built-in rule, which finds no
  // children and adds nothing.
  const Row rows[] = {
    {nullptr, u"A1,B-all"},
    {new(mm) Mode(u"urn:m", u"mode"), u"A-m,B-all"},
    {new(mm) Mode(u"urn:m", u"other"), u"B-all"},
    {new(mm) Mode(Mode::DEFAULT_MODE), u"A1,B-all"},
    {new(mm) Mode(Mode::CURRENT_MODE), u"A1,B-all"},
  };
  for(const Row &row : rows) EXPECT_EQ(eval(compile(apply(children(r), row.mode))), row.expected);
}

TEST_F(TemplateTest, BuiltInRulesForUnmatchedNodes)
{
  // The text t is copied and a goes to its rule, so its own text x is not reached. The comment
  // gives nothing, and b leads on to a processing instruction that gives nothing either. The
  // attribute is not a child, so v does not appear: t,A.
  Node::Ptr doc = parse("<r>t<a>x</a><!--c--><b at=\"v\"><?p i?></b></r>");
  rule(nullptr, u"a", str(u"A"));
  prepare();
  // document and elements: their children; text: a copy; comment and PI:
  // nothing.
  EXPECT_EQ(eval(compile(apply({doc}))), u"t,A");

  // The children of r are the text, a, the comment and b, hence index 3.
  Node::Ptr b = child(child(doc, 0), 3);
  Item::Ptr at = b->getAxisResult(XQStep::ATTRIBUTE, nullptr, dc(), nullptr)->next(dc());
  // An attribute is applied directly here. The built-in rule makes a text node of its value, not a
  // copy of the attribute, which is why the node kind is checked.
  Result copied = compile(apply({at}))->createResult(dc(), 0);
  Item::Ptr textNode = copied->next(dc());
  EXPECT_EQ(std::u16string(static_cast<const Node *>(textNode.get())->dmNodeKind()), u"text");
  EXPECT_EQ(text(textNode), u"v");
  EXPECT_TRUE(copied->next(dc()).isNull());
}

TEST_F(TemplateTest, StaticTypeFromTheSurvivingRules)
{
  Node::Ptr r = child(parse("<r><a/></r>"), 0);
  rule(nullptr, u"a", str(u"A"), {new(mm) Mode(u"m:mode")});
  prepare();
  // Mode m: the rule's body type.
  XQApplyTemplates *withMode = apply(children(r), new(mm) Mode(u"urn:m", u"mode"));
  compile(withMode);
  EXPECT_EQ(typeOf(withMode), u"xs:string");
  // The list of candidate templates ends with null, so a first entry of null means that none was
  // left.
  EXPECT_NE(withMode->getTemplates()[0], nullptr);
  // No rule survives: what the built-in rules make, never the empty type.
  XQApplyTemplates *none = apply(children(r));
  compile(none);
  EXPECT_EQ(none->getTemplates()[0], nullptr);
  EXPECT_EQ(typeOf(none), u"node()*");
  // Only a is selected; it has no children, so the built-in rule yields nothing although the
  // static type allows nodes.
  EXPECT_EQ(eval(none), u"");
}

TEST_F(TemplateTest, WithParamsAreLazySharedAndCheckedWhenChosen)
{
  Node::Ptr r = child(parse("<r><a/><b/><a/></r>"), 0);
  // The body of the a rule is its parameter p, so each a reads the value passed in.
  rule(nullptr, u"a", var(u"p"), {}, {u"p"});
  rule(nullptr, u"b", str(u"B"));
  prepare();

  // The value is used for both a elements but may be pulled only once. The operand for `unused`
  // would fail if evaluated; apply-templates accepts a parameter that the chosen rule lacks and
  // never reads it.
  TestExpr *value = range(7, 7);
  EXPECT_EQ(eval(compile(apply(children(r), nullptr,
                               withParams({{u"p", value}, {u"unused", range(1, 1)->failing()}})))),
            u"7,B,7");
  EXPECT_EQ(value->pulled(), 1);

  // With no node selected no rule is chosen, and the parameter is not read at all.
  TestExpr *notRead = range(1, 1);
  EXPECT_EQ(eval(compile(apply({}, nullptr, withParams({{u"p", notRead}})))), u"");
  EXPECT_EQ(notRead->pulled(), 0);

  // The b rule needs nothing; the a rule's parameter is missing when it is
  // chosen.
  ASTNode *missing = compile(apply(children(r)));
  // Neither compiling nor creating the result may fail; the error comes with the first next(),
  // when the rule for the first a is chosen.
  Result result = missing->createResult(dc(), 0);
  EXPECT_EQ(errorOf([&] { result->next(dc()); }),
            u"No value is specified for the template parameter {}p [err:XTSE0690]");
  // Child 1 is b alone, so the same rules without the parameter give no error.
  EXPECT_EQ(eval(compile(apply({child(r, 1)}))), u"B");

  // Duplicate names, unlike a missing value, are found at compile time, even though nothing is
  // selected.
  EXPECT_EQ(errorOf([&] { compile(apply({}, nullptr, withParams({{u"m:x", str(u"1")}, {u"m:x", str(u"2")}}))); }),
            u"Two template parameters have the name {urn:m}x [err:XTSE0670]");
}

TEST_F(TemplateTest, BodiesSeeTheNodeAndTheCallersPositionAndSize)
{
  Node::Ptr r = child(parse("<r><a/><a/></r>"), 0);
  // Returns name, position and size as in a:3/5. Each number is made into one character by adding
  // it to '0', so the values have to stay below 10.
  FnExpr *focus = fn(
    [](DynamicContext *c) {
      const Node *n = static_cast<const Node *>(c->getContextItem().get());
      std::u16string s = n->dmNodeName(c)->getName();
      s += u":" + std::u16string(1, u'0' + c->getContextPosition()) + u"/" +
           std::u16string(1, u'0' + c->getContextSize());
      // The text goes through the string pool, because the item outlives the local string.
      return Item::Ptr(c->getItemFactory()->createString(c->getMemoryManager()->getPooledString(s.c_str()), c));
    },
    StaticType(StaticType::STRING_TYPE, 1, 1));
  // Declares that the body reads item, position and size. The function is opaque to the analysis,
  // so without this nothing would tell that it depends on the focus.
  focus->usesFocus(true, true, true);
  rule(nullptr, u"a", focus);
  prepare();
  ctx->setContextItem(r);
  // 3 of 5 cannot come from the selection, whose two nodes would count as 1/2 and 2/2. The name a
  // shows that the item does change, while position and size stay the caller's.
  ctx->setContextPosition(3);
  ctx->setContextSize(5);
  EXPECT_EQ(eval(compile(apply(children(r)))), u"a:3/5,a:3/5");
}

TEST_F(TemplateTest, WrittenNamedCallsBecomeDirectCalls)
{
  // The body yields a, then b, so the result shows which value went to which parameter.
  rule(u"m:t", nullptr, seq({var(u"a"), var(u"b")}), {}, {u"a", u"b"});
  rule(u"none", nullptr, str(u"N"));
  prepare();

  // The with-params in any order; the template's parameter order counts.
  ASTNode *call = compile(new(mm) XQCallTemplate(u"m:t", withParams({{u"b", integer(2)}, {u"a", integer(1)}}), mm));
  // The target is looked up while compiling and the instruction is replaced by a call of the
  // function, so no call-template node is left.
  EXPECT_EQ(call->getType(), ASTNode::USER_FUNCTION);
  EXPECT_EQ(eval(call), u"1,2");
  // An unprefixed name is in the default function namespace.
  EXPECT_EQ(eval(compile(new(mm) XQCallTemplate(u"none", nullptr, mm))), u"N");

  struct Row
  {
    const XMLCh *name;
    TemplateArguments *args;
    const char16_t *error;
  };
  // These errors are raised by compile, as the name is known then. Unlike apply-templates, a
  // direct call rejects a parameter that the template does not declare.
  const Row rows[] = {
    {u"m:u", nullptr, u"A template called {urn:m}u is not defined [err:XTSE0650]"},
    {u"m:t", withParams({{u"a", integer(1)}}),
     u"No value is specified for the template parameter {}b [err:XTSE0690]"},
    {u"m:t", withParams({{u"a", integer(1)}, {u"b", integer(2)}, {u"c", integer(3)}}),
     u"The template does not have a parameter named {}c [err:XTSE0680]"},
    {u"none", withParams({{u"m:c", integer(3)}}),
     u"The template does not have a parameter named {urn:m}c [err:XTSE0680]"},
    {u"m:t", withParams({{u"a", integer(1)}, {u"a", integer(2)}}),
     u"Two template parameters have the name {}a [err:XTSE0670]"},
  };
  for(const Row &row : rows)
    EXPECT_EQ(errorOf([&] { compile(new(mm) XQCallTemplate(row.name, row.args, mm)); }), row.error);
}

TEST_F(TemplateTest, ComputedNamedCallsLookUpAtRunTime)
{
  rule(u"m:t", nullptr, var(u"a"), {}, {u"a"});
  prepare();
  // Passing the name as an expression, not as text, selects the computed form, even though the
  // expression is a constant string.
  auto computed = [&](const XMLCh *name, TemplateArguments *args) {
    return compile(new(mm) XQCallTemplate(str(name), args, mm));
  };
  // An undeclared parameter is tolerated in the computed form, and its failing operand is never
  // evaluated.
  ASTNode *ok = computed(u"m:t", withParams({{u"a", integer(1)}, {u"extra", range(1, 1)->failing()}}));
  EXPECT_EQ(ok->getType(), ASTNode::CALL_TEMPLATE);
  EXPECT_EQ(eval(ok), u"1");
  // Both errors wait for the evaluation.
  ASTNode *unknown = computed(u"m:u", nullptr);
  EXPECT_EQ(errorOf([&] { eval(unknown); }), u"A template called {urn:m}u is not defined [err:XTSE0650]");
  ASTNode *missing = computed(u"m:t", nullptr);
  EXPECT_EQ(errorOf([&] { eval(missing); }), u"No value is specified for the template parameter {}a [err:XTSE0690]");
}

TEST_F(TemplateTest, CopyKeepsOnlyTheNodeItself)
{
  // The element has an attribute, a child c at index 0 and a text at index 1, which the copies
  // below leave out or pick up.
  Node::Ptr e = child(parse("<p:e xmlns:p=\"urn:p\" a=\"1\"><c/>text</p:e>"), 0);
  StaticType elem(StaticType::ELEMENT_TYPE, 1, 1);
  XQCopy *copy = new(mm) XQCopy(items({e}, elem), VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), true, true, mm);
  ASTNode *node = compile(copy);
  // Neither the attribute nor the children are copied, but the namespaces in scope are, with the
  // one for xml among them, and the element becomes untyped.
  EXPECT_EQ(events(node), u"<p:e> ns(p) ns(xml) </e:untyped> ");
  Item::Ptr built = node->createResult(dc(), 0)->next(dc());
  // Building a node and sending events are two ways through the instruction, and both have to give
  // the same content.
  EXPECT_EQ(events(built), u"<p:e> ns(p) ns(xml) </e:untyped> ");

  // Without the namespaces but the one the name uses; the body is the new
  // content.
  XQCopy *bare = new(mm) XQCopy(items({e}, elem), args({str(u"x")}), false, true, mm);
  // ns(xml) is gone, but ns(p) stays because the name p:e needs it.
  EXPECT_EQ(events(compile(bare)), u"<p:e> ns(p) 'x' </e:untyped> ");
  XQCopy *plain = new(mm) XQCopy(items({child(e, 0)}, elem), args({}), false, true, mm);
  EXPECT_EQ(events(compile(plain)), u"<c> </c:untyped> ");

  // Other nodes as they are, without running the body; atomic values too,
  // and then the instruction is the expression itself.
  Node::Ptr t = child(e, 1);
  // The body would fail if it ran, and the count of evaluations confirms that it did not.
  TestExpr *body = range(1, 1)->failing();
  XQCopy *ofText = new(mm) XQCopy(items({t}, StaticType(StaticType::TEXT_TYPE, 1, 1)), args({body}), true, true, mm);
  EXPECT_EQ(eval(compile(ofText)), u"text");
  EXPECT_EQ(body->evaluations(), 0);
  XQCopy *ofAtomic = new(mm) XQCopy(integer(5), args({}), true, true, mm);
  // compile returns another node than the one passed in, so the result is what has to be
  // inspected, not ofAtomic.
  ASTNode *reduced = compile(ofAtomic);
  EXPECT_NE(reduced->getType(), ASTNode::COPY);
  EXPECT_EQ(eval(reduced), u"5");
}

TEST_F(TemplateTest, CopyOfIsDeepAndUntyped)
{
  Node::Ptr e = child(parse("<p:e xmlns:p=\"urn:p\" a=\"1\"><c/>text</p:e>"), 0);
  XQCopyOf *copy = new(mm) XQCopyOf(items({e}, StaticType(StaticType::ELEMENT_TYPE, 1, 1)), true, mm);
  ASTNode *node = compile(copy);
  // The copy must not claim any of the operand's properties for itself.
  EXPECT_EQ(node->getStaticAnalysis().getProperties(), 0u);
  // The caller's flags do not count.
  const std::u16string deep = u"<p:e> @a=1:untypedAtomic ns(p) <c> </c:untyped> 'text' </e:untyped> ";
  // The whole tree is copied, with attribute, child and text. In contrast to XQCopy above, no
  // ns(xml) appears. Type preservation is requested and the annotations are still untyped.
  EXPECT_EQ(events(node, true, true), deep);
  Item::Ptr built = node->createResult(dc(), 0)->next(dc());
  // The result has to be a new node, not the source handed on.
  EXPECT_FALSE(built == Item::Ptr(e));
  EXPECT_EQ(events(built), deep);

  // Without namespaces the copy still binds the prefix its name uses, and
  // only that one.
  Node::Ptr two = child(parse("<p:e xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"/>"), 0);
  // q is declared on the source but used by no name, so it is dropped, while p is kept for the
  // element itself.
  XQCopyOf *noNamespaces = new(mm) XQCopyOf(items({two}, StaticType(StaticType::ELEMENT_TYPE, 1, 1)), false, mm);
  EXPECT_EQ(events(compile(noNamespaces)), u"<p:e> ns(p) </e:untyped> ");
  // An atomic operand needs no copying, so compile replaces the instruction by something else.
  EXPECT_NE(compile(new(mm) XQCopyOf(integer(5), true, mm))->getType(), ASTNode::COPY_OF);
}

} // namespace
