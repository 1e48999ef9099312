# The visitor tests name every class of the kind table through the list the
# build generates from it.
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/query/generated)
