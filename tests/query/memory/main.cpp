/*
 * Leaves the program's entry point to a macro from the support header.
 */
#include "../support/XercesMain.hpp"

VINTREL_TEST_MAIN_WITH_XERCES
