# The public headers on their own, as an application compiles them: the C++
# header with -std=c++17 and every warning an error, the C header still as
# strict C. The objects are part of the test program's build, so a header
# that stops compiling fails it.
set(header_check_dir ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_headers)
file(CONFIGURE OUTPUT ${header_check_dir}/cxx_header.cpp
     CONTENT "#include \"kestrel48d_cxx.h\"\nint kv_cxx_header_check;\n")
file(CONFIGURE OUTPUT ${header_check_dir}/c_header.c
     CONTENT "#include \"kestrel48d.h\"\nint kv_c_header_check;\n")
add_library(${TEST_TARGET}_headers OBJECT
  ${header_check_dir}/cxx_header.cpp ${header_check_dir}/c_header.c)
target_include_directories(${TEST_TARGET}_headers PRIVATE
  ${PROJECT_SOURCE_DIR}/storage/include)
set_source_files_properties(${header_check_dir}/cxx_header.cpp PROPERTIES
  COMPILE_OPTIONS "-std=c++17;-Wall;-Wextra;-Werror;-pedantic")
set_source_files_properties(${header_check_dir}/c_header.c PROPERTIES
  COMPILE_OPTIONS "-std=c99;-Wall;-Wextra;-Werror;-pedantic-errors")
add_dependencies(${TEST_TARGET} ${TEST_TARGET}_headers)
