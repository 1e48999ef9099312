// The harness of the FastXDM tests: a context under the FastXDM
// configuration, documents parsed from strings or files, axis walks
// described as short texts, and a recording event handler.
#ifndef TESTS_QUERY_FASTXDM_FASTXDMTESTSUPPORT_HPP
#define TESTS_QUERY_FASTXDM_FASTXDMTESTSUPPORT_HPP

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "axis/NodeTest.hpp"
#include "context/DynamicContext.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"

namespace fxtest {

inline std::u16string u16(const XMLCh *s) { return s == nullptr ? u"<null>" : std::u16string(s); }

inline std::string narrow(const std::u16string &s)
{
  std::string out;
  for(char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class FastXDMTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
  }
  void TearDown() override { ctx.reset(); }

  DynamicContext *dc() { return ctx.get(); }

  Node::Ptr parse(const std::string &xml, const char *systemId = "test.xml")
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), systemId);
    return dc()->parseDocument(src);
  }

  // The nodes of an axis from `node`, through `test` (null: all).
  std::vector<Node::Ptr> axis(const Node::Ptr &node, XQStep::Axis a, const NodeTest *test = nullptr)
  {
    std::vector<Node::Ptr> out;
    Result r = node->getAxisResult(a, test, dc(), nullptr);
    for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) out.push_back(static_cast<const Node *>(i.get()));
    return out;
  }

  // "kind:name" of a node ("text:value" for text nodes).
  std::string describe(const Node::Ptr &n)
  {
    std::u16string kind = n->dmNodeKind();
    std::u16string name;
    if(kind == u"text") name = n->dmStringValue(dc());
    else {
      RefCountPointer<const ATQNameOrDerived> q = n->dmNodeName(dc());
      if(q.notNull()) name = q->getName();
    }
    return narrow(kind + u":" + name);
  }

  std::string describe(const std::vector<Node::Ptr> &nodes)
  {
    std::string out;
    for(const Node::Ptr &n : nodes) out += (out.empty() ? "" : " ") + describe(n);
    return out;
  }

  // The first node of an axis whose name or text is `name`.
  Node::Ptr find(const Node::Ptr &from, XQStep::Axis a, const std::string &desc)
  {
    for(const Node::Ptr &n : axis(from, a))
      if(describe(n) == desc) return n;
    ADD_FAILURE() << "no " << desc;
    return Node::Ptr();
  }

  std::string message(const XQException &e) { return narrow(u16(e.getError())); }

  FastXDMConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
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
