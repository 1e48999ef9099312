// Includes the folder below and, the wrong way, the folder above.
#include "low/Low.hpp"
#include "high/High.hpp"
