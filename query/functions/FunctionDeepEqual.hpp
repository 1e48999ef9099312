// FunctionDeepEqual: fn:deep-equal. Atomic values compare by value under a
// collation (NaN equals NaN here), nodes by structure: kind, name, the
// attributes as an unordered set, the element and text children in order,
// and typed values. Text, comment, processing-instruction and namespace
// nodes compare their string values under the default collation.
#ifndef VINTREL_FUNCTIONS_FUNCTIONDEEPEQUAL_HPP
#define VINTREL_FUNCTIONS_FUNCTIONDEEPEQUAL_HPP

#include "ast/BuiltInFunction.hpp"
#include "items/Node.hpp"

class Collation;

class FunctionDeepEqual : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionDeepEqual)

  static bool deep_equal(Sequence first, Sequence second, Collation *collation, DynamicContext *context,
                         const LocationInfo *location);
  static bool node_deep_equal(const Node::Ptr &first, const Node::Ptr &second, Collation *collation,
                              DynamicContext *context, const LocationInfo *location);
};

#endif
