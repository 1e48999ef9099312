# The container library, and the query engine as the baseline over the same
# documents held in memory.
target_link_libraries(${BENCH_TARGET} PRIVATE corvane25d vintrel22d kestrel48d)
