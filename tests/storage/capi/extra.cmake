# The C caller is compiled as strict C99 so that the public header stays C.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/capi.c
  PROPERTIES COMPILE_OPTIONS "-std=c99;-pedantic-errors")
