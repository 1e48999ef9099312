# Source gathering shared by the build files.
#
# Sources are found by globbing each library's folder, so adding a source file
# needs no build-file edit: drop `foo.cpp` into `query/<module>/` or
# `storage/<module>/` and re-run the build.

# kv_glob_sources(<out-var> <dir>): every C/C++ source below <dir>.
function(kv_glob_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.cc ${dir}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# kv_test_dirs(<out-var> <root>): every folder below <root> that holds test
# sources of its own, one test program per folder.
function(kv_test_dirs out root)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.c)
  set(dirs "")
  foreach(f ${files})
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# kv_add_gtest(<name> <dir> <libs...>): one GoogleTest program from the
# sources directly in <dir>; its tests are listed when CTest runs them.
function(kv_add_gtest name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT EXISTS ${dir}/main.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE KV_TEST_SOURCE_DIR="${dir}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 600)
endfunction()
