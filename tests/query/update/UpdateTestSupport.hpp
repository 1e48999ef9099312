// What the update tests share: a leaf expression of fixed items, and
// engine strings as plain text.
#ifndef TESTS_QUERY_UPDATE_UPDATETESTSUPPORT_HPP
#define TESTS_QUERY_UPDATE_UPDATETESTSUPPORT_HPP

#include <string>
#include <vector>

#include "ast/StaticType.hpp"
#include "ast/XQFunction.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"

namespace updtest {

inline std::string narrow(const XMLCh *s)
{
  std::string out;
  for(; s != nullptr && *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

// A leaf that yields fixed items with a given static type, counts its
// evaluations and can be marked updating.
class Items : public XQFunction
{
public:
  Items(const std::vector<Item::Ptr> &items, const StaticType &type, XPath2MemoryManager *mm)
    : XQFunction(u"items", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), items_(mm),
      type_(type)
  {
    for(const Item::Ptr &i : items) items_.addItem(i);
    src_.getStaticType() = type_;
  }
  Items *updating()
  {
    updating_ = true;
    return this;
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    src_.getStaticType() = type_;
    src_.updating(updating_);
    return this;
  }
  Result createResult(DynamicContext *, int) const override
  {
    ++evaluations;
    return Result(items_);
  }

  // Nodes are never deleted, so the test gives the items back itself.
  void drop() { items_.clear(); }

  mutable int evaluations = 0;

private:
  Sequence items_;
  StaticType type_;
  bool updating_ = false;
};

} // namespace updtest

#endif
