// The container library: container files as the storage engine reads them
// back, refused documents, and queries over a container against the query
// engine's own evaluation of the same documents held in memory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "Corvane.hpp"
#include "CorvaneState.hpp"

#include "context/URIResolver.hpp"
#include "exceptions/XQException.hpp"
#include "runtime/Result.hpp"

namespace {

using namespace Corvane;

// Each test runs in a fresh working directory, removed afterwards.
class CorvaneTest : public ::testing::Test
{
protected:
  // The file names in the tests are relative, such as "c.corvane", so changing the working
  // directory is what keeps the tests off each other's files.
  void SetUp() override
  {
    // mkdtemp writes the name it chose over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/corvane-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    // Taken before the switch, since TearDown needs the earlier directory to go back to.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override
  {
    // The overloads that take an error code don't throw for file system errors, so a failed
    // cleanup does not fail the test.
    std::error_code ignored;
    // Step out before deleting. A process left in a removed directory has no current path to
    // report, and the next SetUp asks for it.
    std::filesystem::current_path(old_, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

private:
  std::string dir_;
  std::filesystem::path old_;
};

// The records of a container file, read through the storage engine with
// no container open.
std::map<std::string, std::string> fileRecords(const std::string &file)
{
  // Every step uses EXPECT, because ASSERT needs a function returning void.
  std::map<std::string, std::string> records;
  DB *db = nullptr;
  EXPECT_EQ(0, db_create(&db, nullptr, 0));
  EXPECT_EQ(0, db->open(db, nullptr, file.c_str(), nullptr, DB_BTREE, DB_RDONLY, 0));
  DBC *cursor = nullptr;
  EXPECT_EQ(0, db->cursor(db, nullptr, &cursor, 0));
  DBT key, data;
  // Berkeley DB wants a DBT zeroed before use. With no flags set, the library owns the memory it
  // returns and may reuse it on the next cursor call, so each record is copied out at once.
  std::memset(&key, 0, sizeof(key));
  std::memset(&data, 0, sizeof(data));
  int ret;
  // On a new cursor DB_NEXT gives the first record. The strings are built with explicit sizes, as
  // keys and data have no terminator and may contain NUL bytes.
  while((ret = cursor->get(cursor, &key, &data, DB_NEXT)) == 0)
    records[std::string(static_cast<char *>(key.data), key.size)] =
      std::string(static_cast<char *>(data.data), data.size);
  // The loop stops on any nonzero code. DB_NOTFOUND is the one that means the end was reached, so
  // a read error fails here and does not pass for a short file.
  EXPECT_EQ(DB_NOTFOUND, ret);
  // The cursor has to be closed before the database it belongs to.
  EXPECT_EQ(0, cursor->close(cursor));
  EXPECT_EQ(0, db->close(db, 0));
  return records;
}

bool isDirectory(const char *path)
{
  // stat follows symbolic links, so a link to a directory counts as one; a path that can't be
  // examined gives false.
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// What a failing call threw, or "" when it did not fail.
template <class Call> std::string failure(Call call)
{
  // The prefix keeps the result non-empty even if what() is empty, so comparing with "" is a sound
  // test for failure. Other exception types pass through and fail the test.
  try {
    call();
  }
  catch(const XmlException &e) {
    return std::string("XmlException: ") + e.what();
  }
  return "";
}

TEST_F(CorvaneTest, ContainersAreMadeFoundAndRemovedByName)
{
  XmlManager manager;
  EXPECT_EQ(0, manager.existsContainer("c.corvane"));
  {
    // This handle lives until the end of the block, which is what makes the create and remove
    // calls inside it fail and the remove after it succeed.
    XmlContainer container = manager.createContainer("c.corvane");
    EXPECT_NE(0, manager.existsContainer("c.corvane"));
    // Neither made twice nor removed under its handles.
    EXPECT_NE("", failure([&] { manager.createContainer("c.corvane"); }));
    EXPECT_NE("", failure([&] { manager.removeContainer("c.corvane"); }));
    EXPECT_NE(0, manager.existsContainer("c.corvane"));
  }
  manager.removeContainer("c.corvane");
  EXPECT_EQ(0, manager.existsContainer("c.corvane"));
  EXPECT_NE("", failure([&] { manager.removeContainer("c.corvane"); }));
  // Made again after its removal, empty.
  manager.createContainer("c.corvane");
  // The one record is the index specification, which is stored even when there are no documents.
  // The handle made just above was a temporary and is already gone when the file is read.
  EXPECT_EQ(1u, fileRecords("c.corvane").size());
}

TEST_F(CorvaneTest, WhatIsNoContainerFileIsLeftAlone)
{
  XmlManager manager;
  // The stream is a temporary, so the text is flushed and the file closed by the end of this
  // statement.
  std::ofstream("text") << "not a database";
  // A nonzero answer here does not promise a container: a plain text file gets one too, while
  // removing it or creating over it is refused.
  EXPECT_NE(0, manager.existsContainer("text"));
  EXPECT_NE("", failure([&] { manager.removeContainer("text"); }));
  EXPECT_NE("", failure([&] { manager.createContainer("text"); }));
  std::ifstream in("text");
  EXPECT_EQ("not a database", std::string(std::istreambuf_iterator<char>(in), {}));

  // Names that are no file names.
  for(const std::string &name : {std::string(), std::string("text\0x", 6)}) {
    // The second name has a NUL after "text". Cut short as a C string it would name the file made
    // above, so existsContainer must answer 0, and removeContainer must not delete that file,
    // which is checked after the loop.
    EXPECT_EQ(0, manager.existsContainer(name));
    EXPECT_NE("", failure([&] { manager.createContainer(name); }));
    EXPECT_NE("", failure([&] { manager.removeContainer(name); }));
  }
  EXPECT_TRUE(std::filesystem::exists("text"));

  ASSERT_EQ(0, mkdir("folder", 0700));
  EXPECT_EQ(0, manager.existsContainer("folder"));
  EXPECT_NE("", failure([&] { manager.createContainer("folder"); }));
  EXPECT_TRUE(isDirectory("folder"));
}

TEST_F(CorvaneTest, DocumentsAndTheIndexSpecificationAreStoredInTheFileByteForByte)
{
  // The CRLF, the single quotes, the XML declaration and the trailing newline are details that
  // parsing and writing out again could change, so equality shows the original bytes were kept.
  const std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<root a='1'>caf\xc3\xa9 <!-- c -->\t<a/></root>\n";
  {
    XmlManager manager;
    XmlContainer container = manager.createContainer("c.corvane");
    XmlUpdateContext update = manager.createUpdateContext();
    EXPECT_TRUE(StateAccess::state(container.getIndexSpecification())->autoIndexing);
    XmlIndexSpecification spec = container.getIndexSpecification();
    spec.setAutoIndexing(false);
    // Index settings are a copy until they are set.
    EXPECT_TRUE(StateAccess::state(container.getIndexSpecification())->autoIndexing);
    container.setIndexSpecification(spec, update);
    EXPECT_FALSE(StateAccess::state(container.getIndexSpecification())->autoIndexing);

    XmlDocument document = manager.createDocument();
    document.setContent(content);
    document.setName("test.xml");
    // A copy of the container handle names the same container.
    XmlContainer copy = container;
    copy.putDocument(document, update, 0);
  }
  // The block has ended and released both handles, as fileRecords needs the container closed. Two
  // records are expected: the document under its name, and the index settings under their own key.
  const std::map<std::string, std::string> records = fileRecords("c.corvane");
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(content, records.at("test.xml"));
  EXPECT_EQ("auto-indexing off", records.at(ContainerState::indexSettingsKey));
}

TEST_F(CorvaneTest, RefusedDocumentsLeaveTheContainerAsItWas)
{
  XmlManager manager;
  XmlContainer container = manager.createContainer("c.corvane");
  XmlUpdateContext update = manager.createUpdateContext();
  XmlDocument first = manager.createDocument();
  first.setName("d.xml");
  first.setContent("<a/>");
  container.putDocument(first, update, 0);

  struct Case
  {
    std::string name, content;
    unsigned int flags;
    // A piece of text the failure message must contain; "" accepts any message.
    const char *says;
  };
  // The first case reuses the name stored above with other content, so an overwrite would show as
  // "<b/>" in the final check. The last is a good document under a free name, leaving the flags as
  // the reason to refuse it.
  const Case cases[] = {
    {"d.xml", "<b/>", 0, "exists"},
    {"", "<b/>", 0, "name"},
    {std::string("x\0y", 3), "<b/>", 0, "NUL"},
    {"bad.xml", "<b>", 0, "'b'"},
    {"bad.xml", "", 0, ""},
    {"e.xml", "<b/>", 1, "flags"},
  };
  for(const Case &c : cases) {
    XmlDocument document = manager.createDocument();
    document.setName(c.name);
    document.setContent(c.content);
    const std::string says = failure([&] { container.putDocument(document, update, c.flags); });
    // Searching for "" succeeds at position 0 even in an empty string, so for that case the next
    // check is the one that proves the call failed.
    EXPECT_NE(std::string::npos, says.find(c.says)) << c.content << " " << says;
    EXPECT_NE("", says);
  }
  // The file is read once its container is closed.
  container = manager.createContainer("other.corvane");
  // Assigning another container to the handle let go of c.corvane while the manager is still
  // alive.
  const std::map<std::string, std::string> records = fileRecords("c.corvane");
  // The first document and the index settings; a refused document that left a record would raise
  // the count.
  EXPECT_EQ(2u, records.size());
  EXPECT_EQ("<a/>", records.at("d.xml"));
}

// The engine over documents held in memory: fn:collection with `name`
// yields them, parsed as the container library parses them.
class MemoryCollection : public URIResolver
{
public:
  MemoryCollection(std::string name, std::vector<std::string> docs) : name_(std::move(name)), docs_(std::move(docs)) {}

  // False means this resolver has no answer; collections asked for by name are the one kind of
  // request it serves.
  bool resolveDocument(Sequence &, const XMLCh *, DynamicContext *, const QueryPathNode *) override { return false; }
  bool resolveDefaultCollection(Sequence &, DynamicContext *, const QueryPathNode *) override { return false; }
  bool putDocument(const Node::Ptr &, const XMLCh *, DynamicContext *) override { return false; }
  bool resolveCollection(Sequence &result, const XMLCh *uri, DynamicContext *context,
                         const QueryPathNode *projection) override
  {
    // Any other name is declined, which is how the query on 'missing.corvane' comes to fail in the
    // engine as well.
    if(utf8(uri) != name_) return false;
    for(size_t i = 0; i < docs_.size(); ++i) {
      const std::string &doc = docs_[i];
      // Built as "c.corvane/doc0.xml" and so on, matching the names that filledContainer gives the
      // same documents.
      const std::u16string id = wide(name_ + "/doc" + std::to_string(i) + ".xml", "name");
      // The final false leaves the buffer with its owner, so Xerces does not free the bytes, which
      // belong to docs_.
      xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(doc.data()), doc.size(), id.c_str(), false);
      result.addItem(context->parseDocument(source, nullptr, projection));
    }
    return true;
  }

private:
  std::string name_;
  std::vector<std::string> docs_;
};

// The items as text, or "error: " and the reason.
std::vector<std::string> engineResult(const std::string &query, const std::vector<std::string> &docs)
{
  Vintrel engine;
  std::vector<std::string> items;
  try {
    // Declared before the context, so it is destroyed after the context made from it.
    std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide(query, "query").c_str()));
    std::unique_ptr<DynamicContext> context(parsed->createDynamicContext());
    context->registerURIResolver(new MemoryCollection("c.corvane", docs), true);
    Result result = parsed->execute(context.get());
    // Items are pulled one at a time and an error can surface midway, so the loop sits inside the
    // try.
    for(Item::Ptr item = result->next(context.get()); item.notNull(); item = result->next(context.get()))
      items.push_back(utf8(item->asString(context.get())));
  }
  catch(const XQException &e) {
    // Items collected before the error are dropped: a failed query gives exactly one string, the
    // form the container run is compared with.
    return {"error: " + utf8(e.getError())};
  }
  return items;
}

std::vector<std::string> texts(const XmlResults &results)
{
  std::vector<std::string> items;
  // Items become text through the context held in the results themselves, so this works after the
  // query's other handles are gone. The conversion is the same as in engineResult, which makes the
  // two lists comparable.
  const ResultsState &state = *StateAccess::state(results);
  for(const Item::Ptr &item : state.items) items.push_back(utf8(item->asString(state.context)));
  return items;
}

// Counts the listener's calls and checks that they nest and name places
// in the query.
class CountingListener : public XmlDebugListener
{
public:
  void start(const XmlStackFrame *stack) override { note(stack, 1, starts); }
  void end(const XmlStackFrame *stack) override { note(stack, -1, ends); }
  void enter(const XmlStackFrame *stack) override { note(stack, 1, enters); }
  void exit(const XmlStackFrame *stack) override { note(stack, -1, exits); }
  void error(const XmlException &e, const XmlStackFrame *stack) override
  {
    errors.push_back(e.what());
    // Overwritten on each call, so the line from the last frame to report is the one kept.
    errorLine = stack->getQueryLine();
  }

  // Both pairs of calls share depth: start, enter, exit, end takes it through 1, 2, 1, 0 and
  // lowest stays 0. An end without a start would take both to -1, and lowest keeps that even if
  // later calls bring depth back to 0.
  int starts = 0, ends = 0, enters = 0, exits = 0, depth = 0, lowest = 0, badPlaces = 0;
  // 0 stands for no error heard, since query lines count from 1.
  int errorLine = 0;
  std::vector<std::string> errors;

private:
  void note(const XmlStackFrame *stack, int step, int &count)
  {
    ++count;
    depth += step;
    if(depth < lowest) lowest = depth;
    // A query prepared from a string reports "query" as its file; lines and columns start at 1.
    if(std::string(stack->getQueryFile()) != "query" || stack->getQueryLine() < 1 || stack->getQueryColumn() < 1)
      ++badPlaces;
  }
};

// The queries below depend on these values: only the first document has a third a, the n
// attributes sum to 7, and comparing with '2' as strings keeps 3 and 4, from different documents.
const std::vector<std::string> collectionDocs = {
  "<root><a>1</a><a n='2'>2</a><a>3</a></root>",
  "<root><a n='5'>4</a></root>",
  "<other><b>x</b></other>",
};

// A container holding collectionDocs, under names in their order.
XmlContainer filledContainer(XmlManager &manager)
{
  XmlContainer container = manager.createContainer("c.corvane");
  XmlUpdateContext update = manager.createUpdateContext();
  for(size_t i = 0; i < collectionDocs.size(); ++i) {
    XmlDocument document = manager.createDocument();
    document.setName("doc" + std::to_string(i) + ".xml");
    document.setContent(collectionDocs[i]);
    container.putDocument(document, update, 0);
  }
  return container;
}

TEST_F(CorvaneTest, QueriesOverAContainerGiveTheEnginesResultsWithAndWithoutAListener)
{
  // The engine orders nodes of different documents by where the documents
  // lie in memory: results drawn from several documents are compared as
  // sets.
  struct Case
  {
    const char *query;
    bool acrossDocuments;
    // An error that the listener hears of.
    bool heardError;
  };
  // The type error comes from adding 1 to a sequence of four a elements, where + takes at most one
  // item on each side.
  const Case cases[] = {
    {"for $a in collection('c.corvane')/root/a\nwhere $a>'2'\nreturn $a", true, false},
    {"collection('c.corvane')/root[a[3]]/a", false, false},
    {"count(collection('c.corvane'))", false, false},
    {"for $d in collection('c.corvane') return name($d/*)", true, false},
    {"sum(collection('c.corvane')//@n)", false, false},
    {"collection('c.corvane')//a[@n]/string()", true, false},
    // Errors: a collection no container answers, a type error, a syntax
    // error.
    {"collection('missing.corvane')", false, true},
    {"collection('c.corvane')/root/a + 1", false, true},
    {"for $a in", false, false},
  };
  XmlManager manager;
  XmlContainer container = filledContainer(manager);
  for(const Case &c : cases) {
    const char *query = c.query;
    // Worked out once from the in-memory documents, then used for both the plain and the traced
    // run.
    std::vector<std::string> expected = engineResult(query, collectionDocs);
    if(c.acrossDocuments) std::sort(expected.begin(), expected.end());
    for(bool traced : {false, true}) {
      // Declared ahead of the context that points to it, so it outlives that context, and new for
      // each run so the counts start at 0.
      CountingListener listener;
      XmlQueryContext context = manager.createQueryContext(XmlQueryContext::ReturnValues, XmlQueryContext::Eager);
      // A copy of the context names the same context.
      XmlQueryContext copy = context;
      if(traced) copy.setDebugListener(&listener);
      std::vector<std::string> got;
      // A syntax error can come from prepare and an evaluation error from execute, so both are
      // inside the try and take the same "error: " form as engineResult.
      try {
        XmlQueryExpression expression = manager.prepare(query, context);
        got = texts(expression.execute(context, 0));
      }
      catch(const XmlException &e) {
        got = {std::string("error: ") + e.what()};
      }
      if(c.acrossDocuments) std::sort(got.begin(), got.end());
      EXPECT_EQ(expected, got) << query << (traced ? " traced" : "");
      if(!traced) continue;
      // Judged from the engine's result, not from got: a single item starting with the seven
      // characters "error: ".
      const bool failed = expected.size() == 1 && expected[0].compare(0, 7, "error: ") == 0;
      // An evaluation error reaches the listener, with the engine's reason,
      // from each frame it leaves; a syntax error stops before evaluation.
      EXPECT_EQ(c.heardError, !listener.errors.empty()) << query;
      for(const std::string &error : listener.errors) EXPECT_EQ(expected[0], "error: " + error) << query;
      if(c.heardError) {
        EXPECT_GE(listener.errorLine, 1) << query;
      }
      // Leaves out the syntax error, where no frame is entered.
      if(!failed || c.heardError) {
        EXPECT_GT(listener.enters, 0) << query;
      }
      // Balanced calls are required just of queries that finish, as an error can cut frames short.
      if(!failed) {
        EXPECT_EQ(listener.starts, listener.ends) << query;
        EXPECT_EQ(listener.enters, listener.exits) << query;
        EXPECT_EQ(0, listener.depth) << query;
      }
      // Holds for failed queries too: no frame may be closed before one was opened.
      EXPECT_EQ(0, listener.lowest) << query;
      EXPECT_EQ(0, listener.badPlaces) << query;
    }
  }
}

TEST_F(CorvaneTest, ResultsKeepWhatTheirItemsNeedAfterEveryOtherHandleIsGone)
{
  // Held by pointer so the results can be made inside the block and outlive the manager,
  // container, context and expression declared there.
  std::unique_ptr<XmlResults> results;
  {
    XmlManager manager;
    XmlContainer container = filledContainer(manager);
    XmlQueryContext context = manager.createQueryContext(XmlQueryContext::ReturnValues, XmlQueryContext::Eager);
    XmlQueryExpression expression = manager.prepare("collection('c.corvane')/root[a[3]]/a", context);
    results.reset(new XmlResults(expression.execute(context, 0)));
  }
  // All three items come from one document, so their order is fixed and no sorting is needed. The
  // attribute was stored as n='2' and returns in double quotes because the node is written out
  // from its parsed form.
  EXPECT_EQ((std::vector<std::string>{"<a>1</a>", "<a n=\"2\">2</a>", "<a>3</a>"}), texts(*results));
  EXPECT_NE("", failure([&] {
              XmlManager manager;
              XmlQueryContext context = manager.createQueryContext(XmlQueryContext::ReturnValues,
                                                                   XmlQueryContext::Eager);
              // The query "1" is valid and needs no container, which leaves the flags value 2 as
              // the reason for the failure.
              manager.prepare("1", context).execute(context, 2);
            }));
}

} // namespace
