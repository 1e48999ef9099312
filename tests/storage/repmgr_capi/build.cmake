# The replication manager's C application test: strict C11 that includes
# only the public header and links only the shared library. Each case is a
# CTest test of its own.
add_executable(${TEST_TARGET} ${CMAKE_CURRENT_LIST_DIR}/repmgr_capi.c)
set_target_properties(${TEST_TARGET} PROPERTIES C_STANDARD 11
  C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(${TEST_TARGET} PRIVATE -pedantic-errors -Werror)
target_link_libraries(${TEST_TARGET} PRIVATE kestrel48d)

foreach(case config group)
  add_test(NAME RepmgrCApi.${case} COMMAND ${TEST_TARGET} ${case})
  set_tests_properties(RepmgrCApi.${case} PROPERTIES TIMEOUT 60)
endforeach()
