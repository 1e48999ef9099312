# The parse-json baseline runs yajl alone.
target_link_libraries(${BENCH_TARGET} PRIVATE PkgConfig::YAJL)
