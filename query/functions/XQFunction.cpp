#include "functions/XQFunction.hpp"

const uint64_t XQFunction::UNLIMITED = 10000;
