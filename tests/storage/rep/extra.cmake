# The roll-back tests run a hook of their own just before a client's recovery
# (rep_sync_lockout_test.cpp).
target_link_options(${TEST_TARGET} PRIVATE -Wl,--wrap=__env_recovery_run)
