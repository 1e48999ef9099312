# The C++ interface as applications see it: a program that links only the
# shared library, whose exported classes, virtual tables and exception type
# information must be enough to use the classes and catch their exceptions.
kv_add_gtest(${TEST_TARGET} ${CMAKE_CURRENT_LIST_DIR} kestrel48d)
