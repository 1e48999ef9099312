// Resolving and typing a whole query built by hand: globals that read
// themselves or later globals, functions that read later globals, duplicate
// globals, the module namespace rule for functions and variables, and the
// placeholders left in the variable type store between the two passes.
#include "QueryTestSupport.hpp"

#include "context/VariableTypeStore.hpp"
#include "ast/XQUserFunction.hpp"

using namespace querytest;

namespace {

// Adds to QueryTest what hand-built queries need: two namespace prefixes, makers for functions,
// calls and library modules, and errorAt(), which runs both static passes and turns a thrown
// XQException into text that a table row can be compared with.
class ResolutionTest : public QueryTest
{
protected:
  void SetUp() override
  {
    // The base has to run first, since the bindings go into the ctx it prepares.
    QueryTest::SetUp();
    ctx->setNamespaceBinding(u"m", u"urn:m");
    ctx->setNamespaceBinding(u"x", u"urn:x");
  }
  XQUserFunction *function(const XMLCh *name, ASTNode *body)
  {
    return new(mm) XQUserFunction(name, nullptr, body, nullptr, false, true, mm);
  }
  // The argument list is empty, so f must be a function without parameters.
  ASTNode *call(const XQUserFunction *f)
  {
    return f->createInstance(VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm);
  }
  XQGlobalVariable *located(XQGlobalVariable *v, unsigned int line)
  {
    v->setLocationInfo(u"q.xq", line, 1);
    return v;
  }
  // The error of resolving and typing, and the line it is located at.
  std::u16string errorAt(XQQuery *q, unsigned int *line)
  {
    *line = 0;
    // The error may come from either pass. Only XQException is turned into text; anything else
    // leaves the helper and fails the test. Without an error the line stays 0.
    try {
      analyse(q);
    }
    catch(const XQException &e) {
      *line = e.getXQueryLine();
      return e.getError();
    }
    return u"<no error>";
  }
  XQQuery *module()
  {
    XQQuery *q = query();
    q->setIsLibraryModule(true);
    q->setModuleTargetNamespace(u"urn:m");
    // query() parses "()", which leaves a body behind; a library module has none, so it is taken
    // away.
    q->setQueryBody(nullptr);
    return q;
  }
};

TEST_F(ResolutionTest, GlobalsThatReadThemselvesOrLaterGlobalsAreUndeclared)
{
  struct Row
  {
    const char *what;
    std::function<void(XQQuery *)> fill;
    const char16_t *error;
  };
  const Row rows[] = {
    {"self", [&](XQQuery *q) { q->addVariable(global(u"a", var(u"a"))); },
     u"A variable called {}a does not exist [err:XPST0008]"},
    {"forward", [&](XQQuery *q) {
       // The order of the addVariable() calls decides: a is added first and reads b, which does
       // not exist yet. The next row swaps the two calls and passes.
       q->addVariable(global(u"a", var(u"b")));
       q->addVariable(global(u"b", integer(1)));
     },
     u"A variable called {}b does not exist [err:XPST0008]"},
    {"backward", [&](XQQuery *q) {
       q->addVariable(global(u"b", integer(1)));
       q->addVariable(global(u"a", var(u"b")));
     },
     u"<no error>"},
  };
  for(const Row &row : rows) {
    SCOPED_TRACE(row.what);
    XQQuery *q = query();
    row.fill(q);
    unsigned int line;
    EXPECT_EQ(errorAt(q, &line), row.error);
  }
}

TEST_F(ResolutionTest, AFunctionMayReadAGlobalDeclaredAfterIt)
{
  XQQuery *q = query();
  // The body names v before v is added. That is allowed because a function body runs only when it
  // is called, here from the query body, when v already holds 7.
  XQUserFunction *f = function(u"local:f", var(u"v"));
  q->addFunction(f);
  q->addVariable(global(u"v", integer(7)));
  q->setQueryBody(call(f));
  analyse(q);
  EXPECT_EQ(run(q), u"7");
}

TEST_F(ResolutionTest, DuplicateGlobalsFailAtTheFirstDeclaration)
{
  XQQuery *q = query();
  q->addVariable(located(global(u"x:a", integer(1)), 3));
  q->addVariable(located(global(u"b", integer(2)), 4));
  q->addVariable(located(global(u"x:a", integer(3)), 5));
  unsigned int line;
  // errorAt() also fills in line, so this check has to come before the one on the line.
  EXPECT_EQ(errorAt(q, &line), u"A variable with name {urn:x}a has already been declared [err:XQST0049]");
  EXPECT_EQ(line, 3u);
}

TEST_F(ResolutionTest, ModuleMembersMustBeInTheTargetNamespaceExceptTemplates)
{
  struct Row
  {
    const char *what;
    std::function<void(XQQuery *)> fill;
    const char16_t *error;
  };
  // Both x:f, in urn:x, and the unprefixed v, in no namespace, lie outside urn:m. The template is
  // outside too but must be accepted, so the rule has to tell templates from functions.
  const Row rows[] = {
    {"function in the namespace", [&](XQQuery *q) { q->addFunction(function(u"m:f", integer(1))); },
     u"<no error>"},
    {"function outside", [&](XQQuery *q) { q->addFunction(function(u"x:f", integer(1))); },
     u"Every function in a module must be in the module namespace [err:XQST0048]."},
    {"template outside",
     [&](XQQuery *q) {
       XQUserFunction *t = new(mm) XQUserFunction(u"x:t", nullptr, nullptr, str(u"t"), nullptr, mm);
       // The list object and its storage both come from mm, so nothing here is deleted by hand. It
       // holds one entry, the default mode.
       t->setModeList(new(mm->allocate(sizeof(XQUserFunction::ModeList))) XQUserFunction::ModeList(
         1, new(mm) XQUserFunction::Mode(XQUserFunction::Mode::DEFAULT_MODE), VintrelAllocator<XQUserFunction::Mode *>(mm)));
       q->addFunction(t);
     },
     u"<no error>"},
    {"variable in the namespace", [&](XQQuery *q) { q->addVariable(global(u"m:v", integer(1))); }, u"<no error>"},
    {"variable outside", [&](XQQuery *q) { q->addVariable(global(u"v", integer(1))); },
     u"Every global variable in a module must be in the module namespace [err:XQST0048]."},
  };
  for(const Row &row : rows) {
    SCOPED_TRACE(row.what);
    XQQuery *q = module();
    row.fill(q);
    unsigned int line;
    EXPECT_EQ(errorAt(q, &line), row.error);
  }
}

TEST_F(ResolutionTest, TheTypeStoreStaysReadableBetweenResolutionAndTyping)
{
  XQQuery *q = query();
  q->addVariable(global(u"a", integer(1)));
  q->addVariable(global(u"b", var(u"a")));
  q->setQueryBody(var(u"b"));
  // The passes are called one by one instead of through analyse(), so that the store can be read
  // between them.
  q->staticResolution();
  // Until typing replaces them, the entries name the declared-later
  // placeholder, which lives with the context.
  const StaticAnalysis *entry = ctx->getVariableTypeStore()->getGlobalVar(0, mm->getPooledString(u"a"));
  ASSERT_NE(entry, nullptr);
  // The flag is one bit among the properties, so it is masked out and the other bits are left
  // unchecked.
  EXPECT_EQ(entry->getProperties() & StaticAnalysis::DECLARED_LATER, unsigned(StaticAnalysis::DECLARED_LATER));
  q->staticTyping();
  // Looked up again because typing replaces the entry; the earlier pointer would still lead to the
  // placeholder.
  entry = ctx->getVariableTypeStore()->getGlobalVar(0, mm->getPooledString(u"a"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->getProperties() & StaticAnalysis::DECLARED_LATER, 0u);
  // The body reads b and b reads a, so the 1 has to travel through both globals.
  EXPECT_EQ(run(q), u"1");
}

} // namespace
