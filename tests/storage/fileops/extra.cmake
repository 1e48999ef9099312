# The subdatabase tests stand in for the master-database functions of the
# B-tree access method: the library's calls to them reach the tests'
# __wrap_ functions, which call the library's own (__real_) when not in use.
target_link_options(${TEST_TARGET} PRIVATE
  -Wl,--wrap=__db_open_master_db
  -Wl,--wrap=__db_update_master_entry
  -Wl,--wrap=__db_init_new_subdb)
