# The sync tests watch the cache force the log: the library's calls to the
# log flush reach the tests' __wrap_ function in its place.
target_link_options(${TEST_TARGET} PRIVATE -Wl,--wrap=__log_flush_to_lsn)
