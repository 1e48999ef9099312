// XQNav: a path of steps. Here: the rule that composes the node-sequence
// properties of a path with those of its next step, which the simple map
// shares with paths.
#ifndef VINTREL_AST_XQNAV_HPP
#define VINTREL_AST_XQNAV_HPP

class XQNav
{
public:
  // The properties (StaticAnalysis bits) of the path `path` followed by the
  // step `step`.
  static unsigned int combineProperties(unsigned int path, unsigned int step);
};

#endif
