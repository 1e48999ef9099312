# The long run shares the power-cut simulation of the storage tests.
target_include_directories(${BENCH_TARGET} PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/storage/support)
