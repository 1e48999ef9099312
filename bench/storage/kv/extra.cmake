# SQLite and LMDB are the baselines the key-value runs compare against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BT_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
find_library(BT_LMDB_LIB lmdb REQUIRED)
find_path(BT_LMDB_INCLUDE lmdb.h REQUIRED)
target_include_directories(${BENCH_TARGET} PRIVATE ${BT_LMDB_INCLUDE})
target_link_libraries(${BENCH_TARGET} PRIVATE PkgConfig::BT_SQLITE
  ${BT_LMDB_LIB})
