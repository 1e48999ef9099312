// What the tests of both document models share: text conversions for
// messages and names, and a harness over a context of either model that
// parses documents from strings and describes axis walks as short texts.
#ifndef TESTS_QUERY_SUPPORT_MODELTESTSUPPORT_HPP
#define TESTS_QUERY_SUPPORT_MODELTESTSUPPORT_HPP

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "context/DynamicContext.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "debug/DebugListener.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "items/Node.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace modeltest {

inline std::u16string u16(const XMLCh *s) { return s == nullptr ? u"<null>" : std::u16string(s); }

inline std::string narrow(const std::u16string &s)
{
  std::string out;
  for(char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// One axis walk and what it must give, as describe() writes it.
struct AxisCase
{
  Node::Ptr from;
  XQStep::Axis axis;
  const char *expected;
};

// The document of the text `xml`, parsed in `context` as `systemId`.
inline Node::Ptr parseText(DynamicContext *context, const std::string &xml, const char *systemId = "test.xml")
{
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), systemId);
  return context->parseDocument(src);
}

// A new context under `conf`, in the default memory manager.
inline std::unique_ptr<XQContextImpl> makeContext(VintrelConfiguration *conf)
{
  return std::unique_ptr<XQContextImpl>(new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(
    conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
}

// The harness over `ctx`, which the fixture sets up; `Base` is the GoogleTest
// fixture class (plain or parameterised).
template <class Base> class ModelHarness : public Base
{
protected:
  DynamicContext *dc() { return ctx.get(); }

  Node::Ptr parse(const std::string &xml, const char *systemId = "test.xml") { return parseText(dc(), xml, systemId); }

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

  template <class Cases> void expectAxes(const Cases &cases)
  {
    for(const AxisCase &c : cases)
      EXPECT_EQ(c.expected, describe(axis(c.from, c.axis))) << describe(c.from) << " " << c.axis;
  }

  // Each node of `order` comes before those after it, and is only itself.
  void expectDocumentOrder(const std::vector<Node::Ptr> &order)
  {
    for(size_t i = 0; i < order.size(); ++i) {
      for(size_t j = 0; j < order.size(); ++j) {
        EXPECT_EQ(i < j, order[i]->lessThan(order[j], dc())) << i << " << " << j;
        EXPECT_EQ(i == j, order[i]->equals(order[j])) << i << " is " << j;
      }
    }
  }

  std::string message(const XQException &e) { return narrow(u16(e.getError())); }

  std::unique_ptr<XQContextImpl> ctx;
};

// "!" and the code of an error (its whole text when it names none).
inline std::string errorAnswer(const XQException &e)
{
  std::string error = narrow(e.getError());
  size_t code = error.rfind("[err:");
  return "!" + (code == std::string::npos ? error : error.substr(code + 5, error.size() - code - 6));
}

// The items a query in `language` gives (with `doc` as the context item
// unless null; with `xpath1`, compiled in XPath 1.0 compatibility mode),
// run in a context of `conf` (null: the default FastXDM one) and, when
// given, with `listener` watching, as string values joined by `separator`,
// or "!" and the code of the error it raises.
inline std::string queryResult(const std::string &text, const Node::Ptr &doc, Vintrel::Language language,
                               VintrelConfiguration *conf, bool xpath1, const char *separator,
                               DebugListener *listener = nullptr)
{
  try {
    DynamicContext *staticContext = Vintrel::createContext(language, conf);
    staticContext->setXPath1CompatibilityMode(xpath1);
    std::u16string wide(text.begin(), text.end());
    std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), staticContext));
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    if(listener != nullptr) context->setDebugListener(listener);
    Result result = doc.isNull() ? query->execute(context.get()) : query->execute(doc, context.get());
    std::string out;
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
      out += (out.empty() ? "" : separator) +
             narrow(i->isNode() ? static_cast<const Node *>(i.get())->dmStringValue(context.get())
                                : i->asString(context.get()));
    return out;
  }
  catch(const XQException &e) {
    return errorAnswer(e);
  }
}

// The items an XQuery gives, run in a context of `conf` (null: the default
// FastXDM one), as string values joined by "|", or "!" and the error code.
inline std::string joinedResult(const std::string &text, VintrelConfiguration *conf)
{
  return queryResult(text, Node::Ptr(), Vintrel::XQUERY, conf, false, "|");
}

// The items an XQuery gives over the document of the text `xml` (named
// "doc.xml"), run in a context of `conf`, written one per line as their
// events give them (nodes with their bindings, and with their type
// annotations when `preserveType`; atomic values as texts), or "!" and the
// error's whole text.
inline std::string serializedResult(const std::string &text, const std::string &xml, VintrelConfiguration *conf,
                                    bool preserveType)
{
  std::u16string wide(text.begin(), text.end());
  xercesc::MemBufFormatTarget target;
  try {
    std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), Vintrel::createContext(Vintrel::XQUERY, conf)));
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Node::Ptr doc = parseText(context.get(), xml, "doc.xml");
    EventSerializer out("UTF-8", "1.0", &target);
    out.addXMLDeclarations(false);
    out.addNewlines(true);
    Result result = query->execute(doc, context.get());
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) {
      if(i->isNode())
        i->generateEvents(&out, context.get(), true, preserveType);
      else
        out.textEvent(i->asString(context.get()));
    }
    out.endEvent();
  }
  catch(const XQException &e) {
    return "!" + narrow(e.getError());
  }
  return std::string(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
}

} // namespace modeltest

#endif
