# The long run shares the deadlocking load of the storage tests.
target_include_directories(${BENCH_TARGET} PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/storage/support)
