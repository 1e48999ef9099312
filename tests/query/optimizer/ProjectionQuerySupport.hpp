// The fixture of the tests that run whole queries through the optimiser
// chain: queries parsed from text (each with a context of its own, under
// the default FastXDM configuration), their results serialised as XML
// text, and a finder of the expression nodes of one kind in a query.
#ifndef TESTS_QUERY_OPTIMIZER_PROJECTIONQUERYSUPPORT_HPP
#define TESTS_QUERY_OPTIMIZER_PROJECTIONQUERYSUPPORT_HPP

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "ast/ASTVisitor.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace projtest {

inline std::string narrow(const std::u16string &text)
{
  std::string out;
  for(char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Collects the nodes of one kind that a query's walk reaches, in walk order.
class KindFinder : public ASTVisitor
{
public:
  explicit KindFinder(ASTNode::whichType kind) : kind_(kind) {}

  std::vector<ASTNode *> find(XQQuery *query)
  {
    found.clear();
    optimizeQuery(query);
    return found;
  }

  std::vector<ASTNode *> found;

protected:
  ASTNode *optimize(ASTNode *item) override
  {
    if(item->getType() == kind_) found.push_back(item);
    return ASTVisitor::optimize(item);
  }

private:
  ASTNode::whichType kind_;
};

class QueryTextTest : public ::testing::Test
{
protected:
  // The query parsed and run through the chain for `flags`; it owns a new
  // context of XQuery with the engine's extensions (function items among
  // them). Null, with `error` set, when the parse fails.
  // `context`, when given, is adopted in place of a new one.
  XQQuery *parse(const std::u16string &text, unsigned int flags = 0, DynamicContext *context = nullptr)
  {
    try {
      if(context == nullptr) context = Vintrel::createContext(Vintrel::EXTENSIONS);
      queries_.emplace_back(Vintrel::parse(text.c_str(), context, u"q.xq", flags));
    }
    catch(const XQException &e) {
      error = e.getError();
      return nullptr;
    }
    return queries_.back().get();
  }
  // The query's result as XML text in a fresh dynamic context, with
  // projection as given (it also needs the query's own flag to apply); or
  // "error: " and the message.
  std::string run(const XQQuery *q, bool projection = true)
  {
    std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
    if(!projection) dyn->setProjection(false);
    xercesc::MemBufFormatTarget target;
    try {
      EventSerializer out("UTF-8", "1.0", &target);
      q->execute(&out, dyn.get());
    }
    catch(const XQException &e) {
      return "error: " + narrow(e.getError());
    }
    return std::string(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
  }

  // The items' string values, comma-joined; or "error: " and the message.
  std::string values(const XQQuery *q)
  {
    std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
    std::u16string out;
    try {
      Result result = q->execute(dyn.get());
      for(Item::Ptr item = result->next(dyn.get()); item.notNull(); item = result->next(dyn.get())) {
        if(!out.empty()) out += u",";
        out += item->asString(dyn.get());
      }
    }
    catch(const XQException &e) {
      return "error: " + narrow(e.getError());
    }
    return narrow(out);
  }

  std::u16string error;
  std::vector<std::unique_ptr<XQQuery> > queries_;
};

} // namespace projtest

#endif
