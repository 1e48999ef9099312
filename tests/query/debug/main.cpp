// The debugger and plan-printer tests run with Xerces-C started.
#include "../support/XercesMain.hpp"

VINTREL_TEST_MAIN_WITH_XERCES
