# The export check reads the shared library's dynamic symbols and the list of
# its installed headers that the build writes; it needs the library built,
# not linked.
add_dependencies(${TEST_TARGET} vintrel22d)
target_compile_definitions(${TEST_TARGET} PRIVATE
  KV_SHARED_LIBRARY="$<TARGET_FILE:vintrel22d>"
  KV_PUBLIC_HEADER_LIST="${CMAKE_BINARY_DIR}/query/vintrel22d-public-headers.txt")
