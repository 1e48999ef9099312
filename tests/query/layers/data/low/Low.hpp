// A folder below the others.
#include <cstddef>
