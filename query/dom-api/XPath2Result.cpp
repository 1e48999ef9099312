// The XPath 2.0 result interface: its out-of-line constructor and
// destructor give the class its one virtual table, in the library.
#include "dom-api/XPath2Result.hpp"

XPath2Result::XPath2Result() {}

XPath2Result::~XPath2Result() {}
