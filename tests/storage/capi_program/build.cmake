# The C application test: strict C11 that includes only the public header and
# links only the shared library, as an application outside the project
# would. Each case is a CTest test of its own.
add_executable(${TEST_TARGET} ${CMAKE_CURRENT_LIST_DIR}/capi_program.c)
set_target_properties(${TEST_TARGET} PROPERTIES C_STANDARD 11
  C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(${TEST_TARGET} PRIVATE -pedantic-errors -Werror)
target_link_libraries(${TEST_TARGET} PRIVATE kestrel48d)

foreach(case locks log mpool mapped txn crash debug_records db dbops hash queue
    dbstat recno partition queue_extent dbm compress queue_bulk
    statrecords)
  add_test(NAME CApiProgram.${case} COMMAND ${TEST_TARGET} ${case})
  set_tests_properties(CApiProgram.${case} PROPERTIES TIMEOUT 120)
endforeach()
