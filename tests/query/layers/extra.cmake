# The layer check runs scripts/query-include-cycles.py over query/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(${TEST_TARGET} PRIVATE
  KV_PYTHON="${Python3_EXECUTABLE}"
  KV_LAYER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/query-include-cycles.py"
  KV_QUERY_DIR="${PROJECT_SOURCE_DIR}/query")
