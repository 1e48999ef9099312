// StepAxis: the numbering of the thirteen axes of a path step. Node items
// deliver each axis through Node::getAxisResult under this number, and the
// step node (ast/XQStep.hpp) re-exports it as XQStep::Axis with the same
// names, so that the items need not see the expression tree. The numbers
// are shared with the document models and the syntax-tree printer and must
// not change.
#ifndef VINTREL_ITEMS_STEPAXIS_HPP
#define VINTREL_ITEMS_STEPAXIS_HPP

// X(name, number), in the order of the numbers.
#define VINTREL_STEP_AXES(X)                                                                                     \
  X(ANCESTOR, 0)                                                                                                 \
  X(ANCESTOR_OR_SELF, 1)                                                                                         \
  X(ATTRIBUTE, 2)                                                                                                \
  X(CHILD, 3)                                                                                                    \
  X(DESCENDANT, 4)                                                                                               \
  X(DESCENDANT_OR_SELF, 5)                                                                                       \
  X(FOLLOWING, 6)                                                                                                \
  X(FOLLOWING_SIBLING, 7)                                                                                        \
  X(NAMESPACE, 8)                                                                                                \
  X(PARENT, 9)                                                                                                   \
  X(PRECEDING, 10)                                                                                               \
  X(PRECEDING_SIBLING, 11)                                                                                       \
  X(SELF, 12)

struct StepAxis
{
  enum Axis {
#define VINTREL_STEP_AXIS_ENUM(name, number) name = number,
    VINTREL_STEP_AXES(VINTREL_STEP_AXIS_ENUM)
#undef VINTREL_STEP_AXIS_ENUM
  };
};

#endif
