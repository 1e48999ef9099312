// The fixture of the query-object tests: a context of the expression-tree
// harness (borrowed by every query made here), queries parsed from text or
// filled by hand, their execution into strings, and an event recorder.
#ifndef TESTS_QUERY_SIMPLEAPI_QUERYTESTSUPPORT_HPP
#define TESTS_QUERY_SIMPLEAPI_QUERYTESTSUPPORT_HPP

#include <functional>
#include <memory>
#include <string>

#include "../ast/AstTestSupport.hpp"

#include "ast/XQGlobalVariable.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventHandler.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace querytest {

using namespace asttest;

// Writes each event as one short line.
class Recorder : public EventHandler
{
public:
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { log += u"doc;"; }
  void endDocumentEvent() override { log += u"/doc;"; }
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name) override { log += u"<" + s(name) + u";"; }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *, const XMLCh *) override
  {
    log += u">" + s(name) + u";";
  }
  void piEvent(const XMLCh *, const XMLCh *) override { log += u"pi;"; }
  void textEvent(const XMLCh *value, unsigned int length) override
  {
    log += u"text " + std::u16string(value, length) + u";";
  }
  void textEvent(const XMLCh *value) override { log += u"text " + s(value) + u";"; }
  void commentEvent(const XMLCh *) override { log += u"comment;"; }
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *, const XMLCh *,
                      const XMLCh *) override
  {
    log += u"@" + s(name) + u";";
  }
  void namespaceEvent(const XMLCh *, const XMLCh *) override { log += u"ns;"; }
  void atomicItemEvent(AnyAtomicType::AtomicObjectType, const XMLCh *value, const XMLCh *,
                       const XMLCh *) override
  {
    log += u"atom " + s(value) + u";";
  }
  void endEvent() override { log += u"end;"; }

  std::u16string log;

private:
  static std::u16string s(const XMLCh *v) { return v == nullptr ? std::u16string() : std::u16string(v); }
};

// The programs of this folder start the engine per test: a Vintrel object
// does it for the fixture's lifetime.
class QueryTest : public AstTest
{
protected:
  Vintrel engine_;

  // A query over this fixture's context, parsed (passes skipped) from
  // `text`; the tests fill it further by hand.
  XQQuery *query(const XMLCh *text = u"()", const XMLCh *file = u"q.xq")
  {
    queries_.emplace_back(
      Vintrel::parse(text, ctx.get(), file, Vintrel::SKIP_STATIC_PASSES | Vintrel::CONTEXT_BORROWED));
    return queries_.back().get();
  }
  XQGlobalVariable *global(const XMLCh *name, ASTNode *value)
  {
    return new(mm) XQGlobalVariable(name, nullptr, value, mm);
  }
  // Resolution and typing as the static passes run them.
  void analyse(XQQuery *q)
  {
    q->staticResolution();
    q->staticTyping();
  }
  // The items of one execution, comma-joined, in a fresh dynamic context.
  std::u16string run(const XQQuery *q)
  {
    std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
    Result result = q->execute(dyn.get());
    return items(result, dyn.get());
  }
  std::u16string items(Result &result, DynamicContext *dyn)
  {
    std::u16string out;
    for(Item::Ptr item = result->next(dyn); item.notNull(); item = result->next(dyn)) {
      if(!out.empty()) out += u",";
      out += item->asString(dyn);
    }
    return out;
  }
  void TearDown() override
  {
    queries_.clear();
    AstTest::TearDown();
  }

  std::vector<std::unique_ptr<XQQuery> > queries_;
};

} // namespace querytest

#endif
