# The container library, and the engines below it: the tests read a
# container file back through the storage engine's C interface and compare
# query results with the query engine's own.
target_link_libraries(${TEST_TARGET} PRIVATE corvane25d vintrel22d kestrel48d)
