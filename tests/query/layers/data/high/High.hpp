// Includes the folder below it.
#include "mid/Mid.hpp"
