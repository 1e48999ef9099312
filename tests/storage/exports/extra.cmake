# The export check reads the shared library's dynamic symbols and the public
# headers; it needs the library built, not linked.
add_dependencies(${TEST_TARGET} kestrel48d)
target_compile_definitions(${TEST_TARGET} PRIVATE
  KV_SHARED_LIBRARY="$<TARGET_FILE:kestrel48d>"
  KV_PUBLIC_HEADER="${PROJECT_SOURCE_DIR}/storage/include/kestrel48d.h"
  KV_CXX_HEADER="${PROJECT_SOURCE_DIR}/storage/include/kestrel48d_cxx.h")
