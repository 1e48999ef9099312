// EqualityJoinCache: the join indexes of one execution of a query, one per
// filter (the indexes of ast/EqualityJoin.hpp). It is declared here, below
// the expression tree, because the dynamic context owns it and forgets it
// between executions; its members are defined with the indexes in
// operators/EqualityJoin.cpp.
#ifndef VINTREL_CONTEXT_EQUALITYJOINCACHE_HPP
#define VINTREL_CONTEXT_EQUALITYJOINCACHE_HPP

#include <cstdint>
#include <memory>
#include <unordered_map>

class EqualityJoinIndex;
struct EqualityJoinInputs;

// The indexes of one execution, one per filter; an index whose inputs
// differ from a filter's current ones is replaced. A filter evaluated once
// over its S gains nothing from an index, which costs more than one plain
// pass: the first evaluation only leaves its inputs, and a second over the
// same ones builds the index.
class EqualityJoinCache
{
public:
  // The filter's index for `inputs`, or null.
  std::shared_ptr<const EqualityJoinIndex> find(const void *filter, const EqualityJoinInputs &inputs) const;
  void store(const void *filter, const std::shared_ptr<const EqualityJoinIndex> &index);
  // How many indexes were built (not counting pending ones) since the
  // cache was made.
  uint64_t built() const { return built_; }

private:
  std::unordered_map<const void *, std::shared_ptr<const EqualityJoinIndex> > indexes_;
  uint64_t built_ = 0;
};

#endif
