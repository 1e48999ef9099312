# The XQC client test: strict C11 that includes only the XQC header and
# links only the shared library, as a client outside the project would.
# Each case is a CTest test of its own.
add_executable(${TEST_TARGET} ${CMAKE_CURRENT_LIST_DIR}/xqc_program.c)
set_target_properties(${TEST_TARGET} PROPERTIES C_STANDARD 11
  C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(${TEST_TARGET} PRIVATE -pedantic-errors -Werror)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/query/xqc)
target_link_libraries(${TEST_TARGET} PRIVATE vintrel22d)

foreach(case versions prepare syntax_error uncoded_error dynamic_error documents sequences type_name_buffer node_names
             item_types type_error
             singletons timezone variables context_item static_context child_context lifetimes streams)
  add_test(NAME XQCProgram.${case} COMMAND ${TEST_TARGET} ${case})
  set_tests_properties(XQCProgram.${case} PROPERTIES TIMEOUT 120)
endforeach()
