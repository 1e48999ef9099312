// UpdateSuiteRunner: a conformance runner for catalogs in the format of the
// W3C update test suite, over the Xerces configuration with the update
// language. The catalog reader hands over an update test case one state at
// a time, all under the test case's name; the runner holds the states of
// the current test case and runs them together, in catalog order, when the
// test case is over: when a record of another test case arrives, when a
// group starts or ends, or when the caller calls finish after the reader's
// run. The states share one set of input documents, so that what one state
// changes is what the next one reads.
//
// Each state's query gets a context of its own (its prolog may import what
// the previous state imported). Input documents are copies, in a scratch
// directory of the test case, of the catalog's source files, so that
// updates and fn:put never write into the suite. A query sees its inputs
// through the external variables of the catalog's input-file elements (the
// document), input-URI elements (the copy's URI) and contextItem (the
// document as the context item).
//
// runCase runs a test case in this process; a derived runner may put it in
// a child process (UpdateSuiteMain.cpp does).
#ifndef BENCH_QUERY_UPDATESUITE_UPDATESUITERUNNER_HPP
#define BENCH_QUERY_UPDATESUITE_UPDATESUITERUNNER_HPP

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conformance/ConformanceText.hpp"
#include "conformance/TestSuiteRunner.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATStringOrDerived.hpp"
#include "context/URIResolver.hpp"
#include "exceptions/XQException.hpp"
#include "runtime/Result.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"
#include "xerces/XercesConfiguration.hpp"

class UpdateSuiteRunner : public TestSuiteRunner
{
public:
  // `listener` is borrowed; `scratch` is a directory that the runner may
  // fill with one directory per test case.
  UpdateSuiteRunner(TestSuiteResultListener *listener, const std::string &scratch)
    : TestSuiteRunner(listener), scratch_(scratch)
  {
  }

  void defineSource(const std::string &id, const std::string &fileUrl, const std::string &) override
  {
    sources_[id] = fileUrl;
  }
  void defineSchema(const std::string &, const std::string &, const std::string &) override {}
  void defineModule(const std::string &, const std::string &) override {}
  void addCollectionMember(const std::string &, const std::string &) override {}
  void enterTestGroup(const std::string &name) override
  {
    finish();
    groups_.push_back(name);
    listener->startTestGroup(name);
  }
  void leaveTestGroup() override
  {
    finish();
    if(!groups_.empty()) groups_.pop_back();
    listener->endTestGroup();
  }
  void executeTestCase(const TestCase &testCase) override
  {
    // A state joins the states held before it only under the same name.
    if(!held_.empty() &&
       !(testCase.isUpdateState && held_.back().isUpdateState && testCase.caseName == held_.back().caseName))
      finish();
    held_.push_back(testCase);
    if(!testCase.isUpdateState) finish();
  }

  // Runs the test case still held; call after TestSuiteParser::run.
  void finish()
  {
    if(held_.empty()) return;
    std::vector<TestCase> states;
    states.swap(held_);
    runCase(states);
  }

  // The names of the open groups joined by ":".
  std::string groupPath() const
  {
    std::string path;
    for(const std::string &g : groups_) path += (path.empty() ? "" : ":") + g;
    return path;
  }

protected:
  virtual void runCase(const std::vector<TestCase> &states) { runStates(states); }

  // Runs the states in order, each reported through the listener (so one
  // report per state, all under the test case's name).
  void runStates(const std::vector<TestCase> &states)
  {
    std::string dir = scratch_ + "/" + std::to_string(++caseCount_);
    std::filesystem::create_directories(dir);
    XercesConfiguration conf;
    // The first state's context loads the documents that the later ones
    // still hold, and each query owns its static context: the documents
    // go first, then the contexts from the last to the first, then the
    // queries, also when an exception leaves this function.
    struct Held {
      std::vector<std::unique_ptr<XQQuery> > queries;
      std::vector<std::unique_ptr<DynamicContext> > contexts;
      std::map<std::string, Node::Ptr> documents;
      ~Held()
      {
        documents.clear();
        while(!contexts.empty()) contexts.pop_back();
        while(!queries.empty()) queries.pop_back();
      }
    } held;
    std::vector<std::unique_ptr<XQQuery> > &queries = held.queries;
    std::vector<std::unique_ptr<DynamicContext> > &contexts = held.contexts;
    std::map<std::string, Node::Ptr> &documents = held.documents;
    for(const TestCase &state : states) {
      try {
        DynamicContext *context = Vintrel::createContext(Vintrel::UPDATE, &conf);
        XStr base(("file://" + dir + "/query.xq").c_str());
        context->setBaseURI(base.str());
        XStr text(state.queryText.c_str());
        queries.emplace_back(Vintrel::parse(text.str(), context));
        contexts.emplace_back(queries.back()->createDynamicContext());
        DynamicContext *dyn = contexts.back().get();
        for(const auto &input : state.fileInputs)
          bind(dyn, input.first, document(input.second, dir, dyn, documents));
        for(const auto &input : state.uriInputs) {
          XStr uri(copyUrl(input.second, dir).c_str());
          Sequence value(dyn->getItemFactory()->createString(uri.str(), dyn), dyn->getMemoryManager());
          bind(dyn, input.first, value);
        }
        if(!state.contextItemSource.empty())
          dyn->setContextItem(document(state.contextItemSource, dir, dyn, documents).first());
        Sequence result = queries.back()->execute(dyn)->toSequence(dyn);
        testResults(state, result, dyn);
      }
      catch(const XQException &e) {
        UTF8Str message(e.getError());
        testErrors(state, message.str());
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

private:
  static void bind(DynamicContext *dyn, const std::string &name, const Sequence &value)
  {
    XStr n(name.c_str());
    dyn->setExternalVariable(n.str(), value);
  }

  // The URL of the test case's copy of a source, made on first use.
  std::string copyUrl(const std::string &sourceId, const std::string &dir)
  {
    std::map<std::string, std::string>::const_iterator source = sources_.find(sourceId);
    if(source == sources_.end()) return sourceId;
    std::string name = std::filesystem::path(source->second).filename().string();
    std::string path = dir + "/" + name;
    if(!std::filesystem::exists(path)) {
      std::string content;
      if(!conformance::readWholeUrl(source->second, content)) return source->second;
      std::ofstream(path, std::ios::binary) << content;
    }
    return "file://" + path;
  }

  // The document of a source, loaded once per test case.
  Sequence document(const std::string &sourceId, const std::string &dir, DynamicContext *dyn,
                    std::map<std::string, Node::Ptr> &documents)
  {
    std::map<std::string, Node::Ptr>::const_iterator known = documents.find(sourceId);
    if(known != documents.end()) return Sequence(known->second, dyn->getMemoryManager());
    XStr uri(copyUrl(sourceId, dir).c_str());
    Sequence doc = dyn->resolveDocument(uri.str());
    if(!doc.isEmpty()) documents[sourceId] = static_cast<const Node *>(doc.first().get());
    return doc;
  }

  std::string scratch_;
  std::map<std::string, std::string> sources_;
  std::vector<std::string> groups_;
  std::vector<TestCase> held_;
  int caseCount_ = 0;
};

#endif
