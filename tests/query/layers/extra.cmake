# The layer check runs scripts/query-include-cycles.py over query/ with the
# folders that must stay out of every include cycle between query folders:
# those of every layer of VINTREL_LAYERS (query/CMakeLists.txt) but the ones
# whose folders still include each other (VINTREL_ENTANGLED_LAYERS). Once no
# cycle is left, the list is every folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
get_property(QUERY_OUTSIDE_CYCLE GLOBAL PROPERTY VINTREL_OUTSIDE_CYCLE)
string(REPLACE ";" "," QUERY_OUTSIDE_CYCLE "${QUERY_OUTSIDE_CYCLE}")
target_compile_definitions(${TEST_TARGET} PRIVATE
  KV_PYTHON="${Python3_EXECUTABLE}"
  KV_LAYER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/query-include-cycles.py"
  KV_QUERY_DIR="${PROJECT_SOURCE_DIR}/query"
  KV_OUTSIDE_CYCLE="${QUERY_OUTSIDE_CYCLE}")
