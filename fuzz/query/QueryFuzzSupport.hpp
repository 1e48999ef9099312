// Shared set-up of the query fuzz targets: a context of the FastXDM
// configuration renewed now and then, an expression that yields one given
// item with a given type, string literals, and the report of a finding.
#ifndef FUZZ_QUERY_QUERYFUZZSUPPORT_HPP
#define FUZZ_QUERY_QUERYFUZZSUPPORT_HPP

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ast/XQLiteral.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "ast/XQFunction.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace fuzzsupport {

// The context of the current input. Every 1024th call makes a new one, so
// that the nodes and interned strings of long runs do not pile up: it calls
// `renewed(0)` before the old one goes, for the target to drop what it
// holds of it, and `renewed(ctx)` on the new one, to rebuild that.
template <typename Renewed> XQContextImpl *context(Renewed renewed)
{
  static FastXDMConfiguration conf;
  static XQContextImpl *ctx = 0;
  static unsigned uses = 0;
  if(ctx == 0) VintrelPlatformUtils::initialize();
  if(ctx == 0 || ++uses % 1024 == 0) {
    if(ctx != 0) renewed(static_cast<XQContextImpl *>(0));
    delete ctx;
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
    renewed(ctx);
  }
  return ctx;
}

// Yields one given item with the static type `type`. The item is borrowed:
// the node is never destroyed, so it cannot hold a reference.
class ItemLeaf : public XQFunction
{
public:
  ItemLeaf(const Item *item, const StaticType &type, XPath2MemoryManager *mm)
    : XQFunction(u"fuzz-item", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), item_(item),
      type_(type)
  {
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.getStaticType() = type_;
    return this;
  }
  Result createResult(DynamicContext *, int) const override { return Item::Ptr(item_); }

private:
  const Item *item_;
  StaticType type_;
};

inline ASTNode *stringLiteral(const std::u16string &value, XPath2MemoryManager *mm)
{
  return new(mm) XQLiteral(u"http://www.w3.org/2001/XMLSchema", u"string", mm->getPooledString(value.c_str()),
                           AnyAtomicType::STRING, mm);
}

// Reports `what` with the printable ASCII of `text`, then aborts.
[[noreturn]] inline void finding(const char *what, const std::u16string &text)
{
  std::string ascii;
  for(char16_t ch : text) ascii += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
  std::fprintf(stderr, "finding: %s for \"%s\"\n", what, ascii.c_str());
  std::abort();
}

} // namespace fuzzsupport

#endif
