#include "operators/And.hpp"

const XMLCh And::name[] = u"and";
