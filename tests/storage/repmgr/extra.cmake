# The election tests answer base replication's election themselves (repmgr_elect_test.cpp).
target_link_options(${TEST_TARGET} PRIVATE -Wl,--wrap=__rep_elect_run)
