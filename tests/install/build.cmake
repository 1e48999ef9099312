# The installed tree as library users see it. check.cmake installs this
# build into a scratch prefix, then configures, builds and runs the programs
# of consumer/, a project of its own that finds both libraries only there,
# with this build's compilers (and ccache, and the sanitizers when this build
# has them).
set(INSTALL_CHECK_FLAGS "")
if(KV_SANITIZE)
  set(INSTALL_CHECK_FLAGS "-fsanitize=address,undefined -fno-omit-frame-pointer")
endif()
add_test(NAME InstallTree.OutsidePrograms
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-check
          -DCONSUMER_DIR=${CMAKE_CURRENT_LIST_DIR}/consumer
          -DGENERATOR=${CMAKE_GENERATOR}
          -DC_COMPILER=${CMAKE_C_COMPILER}
          -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
          -DLAUNCHER=${CCACHE_PROGRAM}
          -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
          "-DFLAGS=${INSTALL_CHECK_FLAGS}"
          -P ${CMAKE_CURRENT_LIST_DIR}/check.cmake)
set_tests_properties(InstallTree.OutsidePrograms PROPERTIES TIMEOUT 300)
