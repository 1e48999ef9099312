# The program itself, run by the black-box tests from a scratch folder.
add_dependencies(${TEST_TARGET} debug)
target_compile_definitions(${TEST_TARGET} PRIVATE DEBUG_PROGRAM="$<TARGET_FILE:debug>")
