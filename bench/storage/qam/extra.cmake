# SQLite used as a queue is the baseline of the queue benchmarks.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QAM_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(${BENCH_TARGET} PRIVATE PkgConfig::QAM_SQLITE)
