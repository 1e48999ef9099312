// The path-test fixture over a context of the FastXDM configuration, with
// documents parsed from strings and their children by position.
#ifndef TESTS_QUERY_AST_FASTXDMPATHTEST_HPP
#define TESTS_QUERY_AST_FASTXDMPATHTEST_HPP

#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "PathTestSupport.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"

namespace asttest {

// Swaps the base fixture's context for one over FastXDM, so that tests can parse XML strings and
// pick out nodes by position.
class FastXDMPathTest : public PathTest
{
protected:
  void SetUp() override
  {
    PathTest::SetUp();
    // The base SetUp has already made a context; replacing it means mm must be fetched again, or
    // nodes would be allocated from the old context's manager.
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&fastxdm, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
    mm = ctx->getMemoryManager();
  }
  void TearDown() override
  {
    // Document references are dropped before the base tear-down; fastxdm, being a member, outlives
    // both steps.
    docs.clear();
    PathTest::TearDown();
  }

  Node::Ptr parse(const std::string &xml)
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "t.xml");
    Node::Ptr doc = dc()->parseDocument(src);
    docs.push_back(doc);
    return doc;
  }
  std::vector<Item::Ptr> children(const Node::Ptr &node)
  {
    std::vector<Item::Ptr> out;
    Result r = node->getAxisResult(XQStep::CHILD, nullptr, dc(), nullptr);
    for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) out.push_back(i);
    return out;
  }
  // Counts from 0 over every child node, text and comments included; i is not range-checked, so
  // the child must exist.
  Node::Ptr child(const Node::Ptr &node, size_t i) { return static_cast<const Node *>(children(node)[i].get()); }

  FastXDMConfiguration fastxdm;
  std::vector<Node::Ptr> docs;
};

} // namespace asttest

#endif
