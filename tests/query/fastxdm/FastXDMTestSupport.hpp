// The harness of the FastXDM tests: a context under the FastXDM
// configuration, documents parsed from strings or files, axis walks
// described as short texts, and a recording event handler.
#ifndef TESTS_QUERY_FASTXDM_FASTXDMTESTSUPPORT_HPP
#define TESTS_QUERY_FASTXDM_FASTXDMTESTSUPPORT_HPP

#include <memory>
#include <string>
#include <vector>

#include "../support/ModelTestSupport.hpp"
#include "events/EventHandler.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"

namespace fxtest {

using modeltest::AxisCase;
using modeltest::narrow;
using modeltest::u16;

class FastXDMTest : public modeltest::ModelHarness<::testing::Test>
{
protected:
  void SetUp() override { ctx = modeltest::makeContext(&conf); }
  void TearDown() override { ctx.reset(); }

  FastXDMConfiguration conf;
};

// Records events as one line each.
class EventLog : public EventHandler
{
public:
  std::vector<std::string> lines;

  void startDocumentEvent(const XMLCh *, const XMLCh *) override { lines.push_back("startdoc"); }
  void endDocumentEvent() override { lines.push_back("enddoc"); }
  void startElementEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l) override
  {
    lines.push_back("start " + name(p, u, l));
  }
  void endElementEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l, const XMLCh *, const XMLCh *tn) override
  {
    lines.push_back("end " + name(p, u, l) + " " + narrow(u16(tn)));
  }
  void piEvent(const XMLCh *t, const XMLCh *v) override { lines.push_back("pi " + narrow(u16(t)) + " " + narrow(u16(v))); }
  void textEvent(const XMLCh *v, unsigned int len) override { lines.push_back("text " + narrow(std::u16string(v, len))); }
  void textEvent(const XMLCh *v) override { lines.push_back("text " + narrow(u16(v))); }
  void commentEvent(const XMLCh *v) override { lines.push_back("comment " + narrow(u16(v))); }
  void attributeEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l, const XMLCh *v, const XMLCh *,
                      const XMLCh *tn) override
  {
    lines.push_back("attr " + name(p, u, l) + "=" + narrow(u16(v)) + " " + narrow(u16(tn)));
  }
  void namespaceEvent(const XMLCh *p, const XMLCh *u) override
  {
    lines.push_back("ns " + narrow(u16(p)) + "=" + narrow(u16(u)));
  }
  void endEvent() override { lines.push_back("endevent"); }

  std::string joined() const
  {
    std::string out;
    for(const std::string &l : lines) out += (out.empty() ? "" : "|") + l;
    return out;
  }

private:
  static std::string name(const XMLCh *p, const XMLCh *u, const XMLCh *l)
  {
    return (p == nullptr ? "" : narrow(u16(p)) + ":") + "{" + (u == nullptr ? "" : narrow(u16(u))) + "}" +
           narrow(u16(l));
  }
};

} // namespace fxtest

#endif
