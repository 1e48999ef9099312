// The expression-tree fixture, shared with the expression-tree tests.
#include "../ast/AstTestSupport.cpp"
