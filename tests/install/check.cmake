# Installs the build at BUILD_DIR into WORK_DIR/prefix and checks the tree
# the way a user of the libraries would: the package files name no path of
# the source or build tree, the outside programs of CONSUMER_DIR configure
# and build against the installed tree alone, load the installed libraries,
# and print what they should. Run with cmake -P; see build.cmake.

set(PREFIX ${WORK_DIR}/prefix)
set(CONSUMER_BUILD ${WORK_DIR}/programs)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Any trace of the trees the libraries were built from.
set(FORBIDDEN "")
foreach(tree ${SOURCE_DIR} ${BUILD_DIR})
  foreach(part query storage platform)
    list(APPEND FORBIDDEN ${tree}/${part})
  endforeach()
endforeach()
function(check_no_tree_paths file)
  file(READ ${file} text)
  foreach(path ${FORBIDDEN})
    string(FIND "${text}" "${path}" at)
    if(at GREATER -1)
      message(FATAL_ERROR "${file} names the build's own tree: ${path}")
    endif()
  endforeach()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
file(GLOB_RECURSE package_files ${PREFIX}/*.cmake ${PREFIX}/*.pc)
file(GLOB_RECURSE pc_files ${PREFIX}/*.pc)
if(NOT pc_files)
  message(FATAL_ERROR "no pkg-config file under ${PREFIX}")
endif()
foreach(f ${package_files})
  check_no_tree_paths(${f})
endforeach()
foreach(header kestrel48d.h vintrel22d/simple-api/XQQuery.hpp vintrel22d/xqc/xqc.h
               vintrel22d/xerces/XercesConfiguration.hpp vintrel22d/events/EventSerializer.hpp)
  if(NOT EXISTS ${PREFIX}/include/${header})
    message(FATAL_ERROR "${header} is not installed")
  endif()
endforeach()

# pkg-config finds the installed files only through this path.
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
set(configure ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${CONSUMER_BUILD} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
if(LAUNCHER)
  list(APPEND configure -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${CONSUMER_BUILD})
# Compiled with the installed headers only.
check_no_tree_paths(${CONSUMER_BUILD}/compile_commands.json)

# Each program runs with the installed libraries, and prints its result.
find_program(LDD ldd)
set(programs run_query run_update xqc_client store_client store_cxx_client)
set(libraries vintrel22d vintrel22d vintrel22d kestrel48d kestrel48d)
foreach(program library IN ZIP_LISTS programs libraries)
  if(LDD)
    run(${LDD} ${CONSUMER_BUILD}/${program})
    if(NOT output MATCHES "lib${library}\\.so[^\n]* => ${PREFIX}/")
      message(FATAL_ERROR "${program} does not load the installed lib${library}:\n${output}")
    endif()
  endif()
endforeach()

function(expect output_expected)
  run(${ARGN})
  if(NOT output STREQUAL output_expected)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} printed\n${output}\ninstead of\n${output_expected}")
  endif()
endfunction()

expect("7\ninstalled tree\n<v>4</v>\n" ${CONSUMER_BUILD}/run_query
       "let $d := <list><v>3</v><v>4</v></list> return (sum($d/v), string-join((\"installed\", \"tree\"), \" \"), $d/v[2])")
# An update through fn:doc writes the file; a transform changes only its
# copy; the FastXDM configuration refuses an update and names the one to use.
file(MAKE_DIRECTORY ${WORK_DIR}/books)
string(CONCAT updated "update: \nfile: <books><title>Installed</title></books>\n"
       "copy: <books><name>Installed</name></books>\nfile: <books><title>Installed</title></books>\n"
       "FastXDM: FastXDM documents are read-only and cannot be updated: run updating queries under "
       "XercesConfiguration [err:VINTREL]\n")
expect("${updated}" ${CONSUMER_BUILD}/run_update ${WORK_DIR}/books)
expect("2\ntwo\n" ${CONSUMER_BUILD}/xqc_client "1 + 1, \"two\"")
file(MAKE_DIRECTORY ${WORK_DIR}/home)
expect("page 0: written through the installed library\n" ${CONSUMER_BUILD}/store_client ${WORK_DIR}/home)
file(MAKE_DIRECTORY ${WORK_DIR}/cxx-home)
expect("apple=red\nbeet=purple\ncarrot=orange\nsequence: 10 11\nmissing: 2\n"
       ${CONSUMER_BUILD}/store_cxx_client ${WORK_DIR}/cxx-home)
