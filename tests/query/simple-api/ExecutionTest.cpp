// Executing a query object: nothing runs before the first item is pulled,
// the prolog runs again on every execution, errors without a position get
// the query file at line 1, column 1, the event form, library modules, and
// the template name bound for a stylesheet's initial template.
#include "QueryTestSupport.hpp"

#include "context/VariableStore.hpp"
#include "items/ATStringOrDerived.hpp"
#include "ast/VintrelFunction.hpp"

using namespace querytest;

namespace {

class ExecutionTest : public QueryTest
{
};

TEST_F(ExecutionTest, NothingRunsUntilTheFirstItemAndThePrologRunsOnEachExecution)
{
  XQQuery *q = query();
  TestExpr *init = range(1, 1);
  TestExpr *body = range(5, 6);
  q->addVariable(global(u"g", init));
  q->setQueryBody(body);
  analyse(q);

  std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
  {
    // The result is dropped without a pull. Both counters must stay at 0, for the global's
    // initialiser as well as for the body.
    Result unread = q->execute(dyn.get());
  }
  EXPECT_EQ(init->evaluations(), 0);
  EXPECT_EQ(body->evaluations(), 0);

  EXPECT_EQ(run(q), u"5,6");
  EXPECT_EQ(init->evaluations(), 1);
  EXPECT_EQ(body->evaluations(), 1);
  // The counters go from 1 to 2, so the value of the global is not kept from the first execution.
  EXPECT_EQ(run(q), u"5,6");
  EXPECT_EQ(init->evaluations(), 2);
  EXPECT_EQ(body->evaluations(), 2);
}

TEST_F(ExecutionTest, TheBodySeesTheGlobalsAndAQueryWithoutBodyIsEmpty)
{
  XQQuery *q = query();
  q->addVariable(global(u"a", integer(3)));
  // The second global reads the first, so its value is 3,4 only if the globals are set up in the
  // order they were added. The body then adds the first one again, giving 3,4,3.
  q->addVariable(global(u"b", seq({var(u"a"), integer(4)})));
  q->setQueryBody(seq({var(u"b"), var(u"a")}));
  analyse(q);
  EXPECT_EQ(run(q), u"3,4,3");

  XQQuery *empty = query();
  // A null body stands for a query with nothing to evaluate: it runs without error and yields no
  // items.
  empty->setQueryBody(nullptr);
  analyse(empty);
  EXPECT_EQ(run(empty), u"");
}

TEST_F(ExecutionTest, ErrorsWithoutPositionReportTheQueryFileAtLineOneColumnOne)
{
  struct Row
  {
    const char *what;
    bool inProlog;
    bool events;
    // Zero means that the failing expression gets no position, so the query's file and 1, 1 are
    // expected.
    unsigned int line;
  };
  const Row rows[] = {
    {"prolog, result form", true, false, 0},
    {"prolog, event form", true, true, 0},
    {"body, event form", false, true, 0},
    {"prolog, located", true, false, 7},
  };
  for(const Row &row : rows) {
    SCOPED_TRACE(row.what);
    XQQuery *q = query(u"()", u"file.xq");
    TestExpr *failing = range(1, 1)->failing();
    // The file differs from the query's own, so an error whose position had been overwritten with
    // the default would be noticed.
    if(row.line != 0) failing->setLocationInfo(u"other.xq", row.line, 3);
    // The failing expression goes either here or into the body, and a harmless integer takes the
    // other place, so each row has a single source of error.
    q->addVariable(global(u"g", row.inProlog ? static_cast<ASTNode *>(failing) : integer(1)));
    q->setQueryBody(row.inProlog ? static_cast<ASTNode *>(integer(1)) : failing);
    analyse(q);

    std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
    // Declared outside the try block, so that its log can still be checked after the exception.
    Recorder events;
    try {
      if(row.events) q->execute(&events, dyn.get());
      else {
        Result r = q->execute(dyn.get());
        // Evaluation is lazy, so execute alone raises nothing; the items must be pulled for the
        // error to come out.
        items(r, dyn.get());
      }
      ADD_FAILURE() << "no error";
    }
    catch(const XQException &e) {
      if(row.line == 0) {
        EXPECT_EQ(std::u16string(e.getXQueryFile()), u"file.xq");
        EXPECT_EQ(e.getXQueryLine(), 1u);
        EXPECT_EQ(e.getXQueryColumn(), 1u);
      }
      else {
        EXPECT_EQ(std::u16string(e.getXQueryFile()), u"other.xq");
        EXPECT_EQ(e.getXQueryLine(), row.line);
        EXPECT_EQ(e.getXQueryColumn(), 3u);
      }
    }
    // In the event rows this means that nothing was sent before the error, and no end event after
    // it.
    EXPECT_EQ(events.log, u"");
  }
}

TEST_F(ExecutionTest, EventFormSendsTheBodyThenEndAndALibraryModuleSendsNothing)
{
  XQQuery *q = query();
  TestExpr *init = range(1, 1);
  q->addVariable(global(u"g", init));
  q->setQueryBody(seq({integer(1), str(u"x")}));
  analyse(q);
  std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
  Recorder events;
  q->execute(&events, dyn.get());
  // Each item arrives as its own event, and the end comes once, after the last of them.
  EXPECT_EQ(events.log, u"atom 1;atom x;end;");
  EXPECT_EQ(init->evaluations(), 1);

  // The prefix has to be bound before the variable named with it is analysed, and to the same URI
  // as the module's target namespace.
  ctx->setNamespaceBinding(u"m", u"urn:m");
  XQQuery *module = query();
  TestExpr *moduleInit = range(2, 2);
  module->setIsLibraryModule(true);
  module->setModuleTargetNamespace(u"urn:m");
  module->setQueryBody(nullptr);
  module->addVariable(global(u"m:v", moduleInit));
  analyse(module);
  std::unique_ptr<DynamicContext> moduleDyn(module->createDynamicContext());
  Recorder none;
  module->execute(&none, moduleDyn.get());
  // Not even an end event is sent, though the module's prolog does run, as the counter below
  // shows.
  EXPECT_EQ(none.log, u"");
  EXPECT_EQ(moduleInit->evaluations(), 1);
}

TEST_F(ExecutionTest, TemplateNameIsBoundAsUntypedAtomicInTheExtensionNamespace)
{
  ctx->setNamespaceBinding(u"vx", VintrelFunction::XMLChFunctionURI);
  XQQuery *q = query();
  // The variable has no initialiser: its value comes from the name given to execute. Declaring it
  // lets the static analysis resolve the reference in the body.
  q->addVariable(global(u"vx:name", nullptr));
  q->setQueryBody(new(mm) XQVariable(u"vx:name", mm));
  analyse(q);

  for(bool events : {false, true}) {
    // Each form gets a new dynamic context, so the second cannot pass on a binding left behind by
    // the first.
    std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
    if(events) {
      Recorder rec;
      q->execute(&rec, u"main", dyn.get());
      EXPECT_EQ(rec.log, u"atom main;end;");
    }
    else {
      Result r = q->execute(u"main", dyn.get());
      Item::Ptr item = r->next(dyn.get());
      ASSERT_TRUE(item.notNull());
      EXPECT_EQ(std::u16string(item->asString(dyn.get())), u"main");
      EXPECT_EQ(std::u16string(item->getTypeName()), u"untypedAtomic");
      // A second pull must give null, so the name is bound as exactly one item.
      EXPECT_TRUE(r->next(dyn.get()).isNull());
    }
  }
}

TEST_F(ExecutionTest, ContextItemFormsSetTheFocus)
{
  XQQuery *q = query();
  q->setQueryBody(integer(9));
  analyse(q);
  std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
  Item::Ptr item = dyn->getItemFactory()->createString(u"ctx", dyn.get());
  Result r = q->execute(item, dyn.get());
  EXPECT_EQ(items(r, dyn.get()), u"9");
  // The pointers are compared, so the focus must hold the very item passed in. The body is a
  // constant, which keeps the result independent of it.
  EXPECT_EQ(dyn->getContextItem().get(), item.get());
}

} // namespace
