// PrintAST: the printed axis names, in the order of XQStep::Axis.
#include "debug/PrintAST.hpp"

const char *PrintAST::getAxisName(XQStep::Axis axis)
{
  static const char *const names[] = {"ancestor",  "ancestor-or-self", "attribute",         "child",
                                      "descendant", "descendant-or-self", "following",       "following-sibling",
                                      "namespace", "parent",            "preceding",         "preceding-sibling",
                                      "self"};
  const unsigned int index = static_cast<unsigned int>(axis);
  return index < sizeof(names) / sizeof(names[0]) ? names[index] : "unknown";
}
