// FunctionDistinctValues: fn:distinct-values: the atomic values of the
// argument without duplicates, in the order of their first occurrence. It
// is lazy: each request pulls items until one not seen before arrives. The
// values returned so far are kept in an ordered set that puts values of
// different type classes apart, so no value is ever compared with one of an
// incomparable type. Under the codepoint collation, where two strings are
// equal only when their code units are, string-like values are kept in a
// hash set of their texts instead: each value costs one look-up, however
// many distinct values there are.
#ifndef VINTREL_FUNCTIONS_FUNCTIONDISTINCTVALUES_HPP
#define VINTREL_FUNCTIONS_FUNCTIONDISTINCTVALUES_HPP

#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ast/BuiltInFunction.hpp"
#include "items/AnyAtomicType.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"

class Collation;

class FunctionDistinctValues : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionDistinctValues)
  virtual ASTNode *staticResolution(StaticContext *context) override;
  virtual ASTNode *staticTypingImpl(StaticContext *context) override;
  virtual Result createResult(DynamicContext *context, int flags = 0) const override;
};

// The order of the seen set: by type class first, then by the class's own
// comparison (strings under the collation, numbers by exact value with all
// NaNs as one value).
struct dvCompare
{
  dvCompare(Collation *collation, DynamicContext *context) : collation_(collation), context_(context) {}
  bool operator()(const AnyAtomicType::Ptr &a, const AnyAtomicType::Ptr &b) const;

  Collation *collation_;
  DynamicContext *context_;
};

class DistinctValueResult : public ResultImpl
{
public:
  explicit DistinctValueResult(const FunctionDistinctValues *func);
  virtual ~DistinctValueResult();
  virtual Item::Ptr next(DynamicContext *context);

private:
  typedef std::set<AnyAtomicType::Ptr, dvCompare> Seen;

  const FunctionDistinctValues *func_;
  Result input_;
  bool first_;
  Seen *seen_;
  // Under the codepoint collation: the texts of the string-like values
  // returned so far, and those values, which own the texts.
  bool hashStrings_;
  std::unordered_set<std::u16string_view> strings_;
  std::vector<AnyAtomicType::Ptr> stringItems_;
};

#endif
