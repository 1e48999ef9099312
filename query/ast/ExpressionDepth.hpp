// ExpressionDepth: the nesting depth of the recursive walks over expression
// trees on this thread (static resolution and the visitor passes). Query
// text chooses its own nesting, so a walk deeper than MAX_DEPTH levels stops
// with a static error located at the node, instead of running out of stack.
#ifndef VINTREL_AST_EXPRESSIONDEPTH_HPP
#define VINTREL_AST_EXPRESSIONDEPTH_HPP

class LocationInfo;

class ExpressionDepth
{
public:
  static const unsigned int MAX_DEPTH = 2000;

  // One level deeper for the guard's lifetime; beyond MAX_DEPTH raises
  // StaticErrorException "The expression is nested too deeply [err:VINTREL]"
  // at `where` (may be null).
  explicit ExpressionDepth(const LocationInfo *where);
  ~ExpressionDepth() { --depth_; }

  static unsigned int current() { return depth_; }

private:
  ExpressionDepth(const ExpressionDepth &);
  ExpressionDepth &operator=(const ExpressionDepth &);

  static thread_local unsigned int depth_;
};

#endif
