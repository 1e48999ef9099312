// PrintAST: the query-plan printer. For now only the printed axis names.
#ifndef VINTREL_DEBUG_PRINTAST_HPP
#define VINTREL_DEBUG_PRINTAST_HPP

#include "ast/XQStep.hpp"

class PrintAST
{
public:
  // The axis as the query language writes it; "unknown" outside the axes.
  static const char *getAxisName(XQStep::Axis axis);
};

#endif
