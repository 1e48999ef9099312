// And: the logical "and" operator. Here: its operator name, whose address
// identifies an "and" node wherever a pass looks for one.
#ifndef VINTREL_OPERATORS_AND_HPP
#define VINTREL_OPERATORS_AND_HPP

#include <xercesc/util/XercesDefs.hpp>

class And
{
public:
  // "and"; compared by address.
  static const XMLCh name[];
};

#endif
