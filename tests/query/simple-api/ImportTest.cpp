// Module import, from query text over modules served from memory: the
// order in which imported prologs run, the duplicate, conflict, cycle and
// location errors with where they are reported, functions of a module, and
// relative location hints against a URL base, a path base and no base.
#include "QueryTestSupport.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "context/ModuleResolver.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "utils/XStr.hpp"

using namespace querytest;

namespace {

// Module texts by system id, location hints by namespace; it records the
// system id and base URI of every module request.
class MemoryModules : public ModuleResolver, public xercesc::XMLEntityResolver
{
public:
  void add(const std::u16string &systemId, const std::string &text) { texts_[systemId] = text; }
  // Locations are appended, so a namespace may have several, handed out in the order they were
  // added.
  void locate(const std::u16string &uri, const std::u16string &location) { locations_[uri].push_back(location); }

  bool findModuleLocations(VectorOfStrings &result, const XMLCh *uri, const StaticContext *context) override
  {
    // The strings are pooled in the context's memory manager, so the pointers in the result do not
    // depend on this map. An unknown namespace gets an empty list here and adds nothing, which is
    // how the import of urn:none ends in the error about a missing location.
    for(const std::u16string &l : locations_[uri]) result.push_back(context->getMemoryManager()->getPooledString(l.c_str()));
    return true;
  }
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *ri) override
  {
    // Requests of other kinds are declined before they are recorded, so the log holds module
    // requests only.
    if(ri->getResourceIdentifierType() != xercesc::XMLResourceIdentifier::UnKnown) return nullptr;
    std::u16string id(ri->getSystemId());
    asked.push_back(id + u" from " + (ri->getBaseURI() != nullptr ? ri->getBaseURI() : u"<none>"));
    auto it = texts_.find(id);
    // Null means that this resolver has no such text; the reader then goes on to files. The tests
    // with modules on disk and with an unreadable hint depend on that. The request has been
    // recorded by then.
    if(it == texts_.end()) return nullptr;
    // The last argument tells the source not to take over the buffer. The bytes stay in the map,
    // which must neither change this entry nor go away while the source is being read.
    return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(it->second.data()), it->second.size(),
                                          id.c_str(), false);
  }

  std::vector<std::u16string> asked;

private:
  std::map<std::u16string, std::string> texts_;
  std::map<std::u16string, std::vector<std::u16string> > locations_;
};

// Appends its name to a log each time it is evaluated; yields 0.
class Logger : public TestLeaf
{
public:
  Logger(std::vector<std::string> *log, const char *name, XPath2MemoryManager *mm) : TestLeaf(mm), log_(log), name_(name)
  {
    // The type is fixed here because the two static methods below return the node unchanged and
    // compute nothing. It must agree with the single integer that createResult yields.
    src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
  Result createResult(DynamicContext *context, int) const override
  {
    // The log grows when the result is created, so its order is the order in which the
    // initialisers are evaluated.
    log_->push_back(name_);
    return Result(Item::Ptr(context->getItemFactory()->createInteger(0, context)));
  }

private:
  // Neither pointer is owned: the log and the name must outlive every evaluation of the node.
  std::vector<std::string> *log_;
  const char *name_;
};

class ImportTest : public QueryTest
{
protected:
  void SetUp() override
  {
    QueryTest::SetUp();
    modules.add(u"a.xq", "module namespace a = 'urn:a';\ndeclare variable $a:v := 1;\n"
                         "declare function a:f() { 40 + $a:v };");
    modules.add(u"b.xq", "module namespace b = 'urn:b';\ndeclare variable $b:v := 2;");
    modules.add(u"a2.xq", "module namespace a = 'urn:a';\n\ndeclare variable $a:v := 5;");
    modules.add(u"main.xq", "1");
    modules.add(u"other.xq", "module namespace o = 'urn:other'; declare variable $o:v := 1;");
    modules.add(u"outside.xq", "module namespace a = 'urn:a'; declare function local:f() { 1 };");
    // These two modules import each other, and self.xq below imports its own namespace from
    // itself: the longer and the shortest form of a cycle.
    modules.add(u"cycle-a.xq", "module namespace a = 'urn:a';\nimport module namespace b = 'urn:b' at 'cycle-b.xq';");
    modules.add(u"cycle-b.xq", "module namespace b = 'urn:b';\nimport module namespace a = 'urn:a' at 'cycle-a.xq';");
    modules.add(u"self.xq", "module namespace a = 'urn:a';\nimport module namespace s = 'urn:a' at 'self.xq';");
    // Only this namespace can be imported without a location in the query; the others need an 'at'
    // clause.
    modules.locate(u"urn:b", u"b.xq");
  }

  // A context of the default configuration that serves the modules.
  DynamicContext *moduleContext()
  {
    // Callers hand the context to parse without the borrowed flag, so the query made from it
    // deletes it. The resolver set on it is the fixture's own member and is shared by all contexts
    // made here.
    DynamicContext *context = Vintrel::createContext();
    context->setModuleResolver(&modules);
    context->setXMLEntityResolver(&modules);
    return context;
  }
  XQQuery *parse(const char *text, unsigned int flags = 0)
  {
    // Holds the converted text for as long as the parse needs it.
    XStr wide(text);
    queries_.emplace_back(Vintrel::parse(wide.str(), moduleContext(), u"q.xq", flags));
    return queries_.back().get();
  }
  // The error of parsing `text`, with its file and line.
  std::u16string errorOf(const char *text, std::u16string *where = nullptr)
  {
    try {
      parse(text);
    }
    catch(const XQException &e) {
      // The place is written only when an error is caught. After a successful parse it keeps its
      // old value, so the row without an error expects it to be empty.
      if(where != nullptr) {
        *where = e.getXQueryFile() != nullptr ? e.getXQueryFile() : u"<none>";
        *where += u":" + to16(e.getXQueryLine());
      }
      return e.getError();
    }
    return u"<no error>";
  }
  static std::u16string to16(unsigned int n)
  {
    std::string s = std::to_string(n);
    // Decimal digits have the same code in both character types, so copying them one by one is
    // enough.
    return std::u16string(s.begin(), s.end());
  }
  std::u16string runQuery(const XQQuery *q)
  {
    std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
    Result result = q->execute(dyn.get());
    return items(result, dyn.get());
  }

  MemoryModules modules;
};

TEST_F(ImportTest, ModulePrologsRunInImportOrderBeforeTheQuerysOwnVariables)
{
  XQQuery *q = parse("import module namespace a = 'urn:a' at 'a.xq';\n"
                     "import module namespace b = 'urn:b';\n"
                     "declare variable $x := 3;\n"
                     "($a:v, $b:v, $x, a:f())");
  // The function reads the module's variable, so its result is 40 + 1.
  EXPECT_EQ(runQuery(q), u"1,2,3,41");
  ASSERT_EQ(q->getImportedModules().size(), 2u);

  std::vector<std::string> log;
  // The new initialisers are allocated with the query's own memory manager, since they become part
  // of its tree.
  XPath2MemoryManager *qm = q->getStaticContext()->getMemoryManager();
  const_cast<XQGlobalVariable *>(q->getImportedModules()[0]->getVariables()[0])->setVariableExpr(new(qm) Logger(&log, "A", qm));
  const_cast<XQGlobalVariable *>(q->getImportedModules()[1]->getVariables()[0])->setVariableExpr(new(qm) Logger(&log, "B", qm));
  const_cast<XQGlobalVariable *>(q->getVariables()[0])->setVariableExpr(new(qm) Logger(&log, "X", qm));
  // Each replaced initialiser yields 0, so the function now gives 40 + 0. It therefore reads the
  // variable at run time, and its value was not folded in during the parse.
  EXPECT_EQ(runQuery(q), u"0,0,0,40");
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "X"}));
  EXPECT_EQ(runQuery(q), u"0,0,0,40");
  // Three names for each of two runs, so the imported prologs run again together with the query's
  // own.
  EXPECT_EQ(log.size(), 6u);
}

TEST_F(ImportTest, TheQueryPlanHoldsModulesFunctionsGlobalsAndTheBody)
{
  // Unoptimised: the partial evaluator drops the uncalled a:f.
  XQQuery *q = parse("import module namespace a = 'urn:a' at 'a.xq';\n"
                     "declare variable $x := 3;\n"
                     "$x",
                     Vintrel::SKIP_OPTIMISER);
  const std::string plan = q->getQueryPlan();
  const std::string expected[] = {"<XQuery>", "<Module targetNamespace=\"urn:a\">", "<FunctionDefinition name=\"a:f\"",
                                  "<GlobalVar name=\"a:v\"", "<GlobalVar name=\"x\"", "</XQuery>"};
  // Each search starts where the last match began, so the parts must appear in the listed order. A
  // part that is missing leaves the position alone, and the later ones are still checked.
  size_t at = 0;
  for(const std::string &part : expected) {
    size_t found = plan.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << " in\n" << plan;
    if(found != std::string::npos) at = found;
  }
}

TEST_F(ImportTest, ImportErrorsAndWhereTheyAreReported)
{
  struct Row
  {
    const char *query;
    const char16_t *error;
    const char16_t *where;
  };
  // The blank lines in front of some imports move the expected line. A repeated import is reported
  // at the second one, and a cycle at the import in the main query, not inside the modules that
  // form it. A variable conflict is reported at the variable's declaration in a.xq, and a
  // misplaced function in the module that declares it. The last row is the control: two different
  // modules, one of them located by the resolver, import without error.
  const Row rows[] = {
    {"import module namespace a = 'urn:a' at 'a.xq';\nimport module namespace a2 = 'urn:a' at 'a.xq';\n1",
     u"Module for namespace 'urn:a' has already been imported [err:XQST0047]", u"q.xq:2"},
    {"import module namespace n = 'urn:none';\n1",
     u"Cannot locate module for namespace urn:none without the 'at <location>' keyword [err:XQST0059]", u"q.xq:1"},
    {"\nimport module namespace a = 'urn:a' at 'other.xq';\n1",
     u"The module at other.xq specifies a different namespace [err:XQST0059]", u"q.xq:2"},
    {"import module namespace a = 'urn:a' at 'main.xq';\n1", u"The module at main.xq is not a module", u"q.xq:1"},
    {"import module namespace a = 'urn:a' at 'outside.xq';\n1",
     u"Every function in a module must be in the module namespace [err:XQST0048].", u"outside.xq:1"},
    {"\n\nimport module namespace a = 'urn:a' at 'cycle-a.xq';\n1",
     u"The graph of module imports contains a cycle for namespace 'urn:a' [err:XQST0073]", u"q.xq:3"},
    {"\nimport module namespace a = 'urn:a' at 'self.xq';\n1",
     u"The graph of module imports contains a cycle for namespace 'urn:a' [err:XQST0073]", u"q.xq:2"},
    {"import module namespace a = 'urn:a' at 'a.xq', 'a2.xq';\n1",
     u"An imported variable {urn:a}v conflicts with an already defined global variable [err:XQST0049].",
     u"a.xq:2"},
    {"import module namespace a = 'urn:a' at 'a.xq';\ndeclare variable $a:v := 2;\n1",
     u"A variable with name {urn:a}v has already been imported from a module [err:XQST0049]", u"a.xq:2"},
    {"import module namespace a = 'urn:a' at 'a.xq';\nimport module namespace b = 'urn:b';\n$b:v",
     u"<no error>", u""},
  };
  for(const Row &row : rows) {
    SCOPED_TRACE(row.query);
    std::u16string where;
    EXPECT_EQ(errorOf(row.query, &where), row.error);
    EXPECT_EQ(where, row.where);
  }
}

TEST_F(ImportTest, AHintThatCannotBeReadFailsAsTheModuleRead)
{
  std::u16string error = errorOf("import module namespace a = 'urn:a' at 'vintrel-no-such-module.xq'; 1");
  // The front and the end of the message are checked separately, because the directory between
  // them depends on where the test runs.
  EXPECT_EQ(error.rfind(u"Cannot read query content from ", 0), 0u) << narrow(error);
  EXPECT_NE(error.find(u"/vintrel-no-such-module.xq [err:XQST0059]"), std::u16string::npos) << narrow(error);
}

TEST_F(ImportTest, RelativeHintsResolveAgainstTheBaseURI)
{
  // A writable array, since mkdtemp replaces the X characters in place.
  char dirTemplate[] = "/tmp/vintrel-import-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir(dirTemplate);
  // The process id keeps test runs that share a working directory from overwriting each other's
  // file.
  const std::string cwdName = "vintrel-import-test-" + std::to_string(getpid()) + ".xq";
  for(const std::string &path : {dir + "/m.xq", cwdName}) {
    std::ofstream out(path);
    out << "module namespace m = 'urn:m'; declare variable $m:v := 'file';";
  }
  const std::u16string dir16(dir.begin(), dir.end());
  const std::u16string cwd16(cwdName.begin(), cwdName.end());

  struct Row
  {
    std::u16string base;
    std::u16string hint;
  };
  // The first two rows lead to the same file, once through a URL and once through a plain path.
  // The third sets no base, so its hint must be found in the working directory.
  const Row rows[] = {
    {u"file://" + dir16 + u"/main.xq", u"m.xq"},
    {dir16 + u"/main.xq", u"m.xq"},
    {u"", cwd16},
  };
  for(const Row &row : rows) {
    SCOPED_TRACE(narrow(row.base));
    // The resolver is shared by the rows, and the check for exactly one request below holds only
    // if the earlier ones are dropped.
    modules.asked.clear();
    DynamicContext *context = moduleContext();
    if(!row.base.empty()) context->setBaseURI(row.base.c_str());
    std::u16string text = u"import module namespace m = 'urn:m' at '" + row.hint + u"'; $m:v";
    std::unique_ptr<XQQuery> q(Vintrel::parse(text.c_str(), context, u"q.xq"));
    EXPECT_EQ(runQuery(q.get()), u"file");
    ASSERT_EQ(modules.asked.size(), 1u);
    // The resolver is asked with the hint as written and the base beside it; joining the two
    // happens only after it has declined.
    EXPECT_EQ(modules.asked[0], row.hint + u" from " + (row.base.empty() ? u"<none>" : row.base));
  }
  // The file has to go first, as rmdir removes only an empty directory.
  std::remove((dir + "/m.xq").c_str());
  std::remove(cwdName.c_str());
  rmdir(dir.c_str());
}

} // namespace
