# Helpers of the install rules: the libraries, their public headers, and for
# each library a CMake package (find_package(<lib>), imported target
# <lib>::<lib>) and a pkg-config file, laid out under CMAKE_INSTALL_PREFIX by
# GNUInstallDirs. The CMake package files find the prefix from where they are
# installed; the pkg-config files name the prefix given at install time; so
# `cmake --install --prefix <dir>` gives a working tree anywhere.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake)
set(KV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KV_INSTALL_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/install)

# kv_header_closure(<out-var> <root> <generated-root> <entry...>): the
# headers that the entry headers (paths relative to <root>) need, themselves
# included, as paths relative to <root>. It follows every
# `#include "..."` line, whatever conditional it stands in; a name is looked
# up relative to <root>, then to the including header's folder, then in
# <generated-root>, where the build writes its generated headers. Each header
# read becomes a configure dependency, so a new include in one of them
# updates the set.
function(kv_header_closure out root generated)
  set(todo ${ARGN})
  set(done "")
  while(todo)
    list(POP_FRONT todo name)
    if(name IN_LIST done)
      continue()
    endif()
    list(APPEND done ${name})
    if(EXISTS ${root}/${name})
      set(path ${root}/${name})
    elseif(EXISTS ${generated}/${name})
      set(path ${generated}/${name})
    else()
      # A build output not written yet at configure time (a generator's
      # header): installed from the build tree, its includes unread.
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    get_filename_component(dir ${name} DIRECTORY)
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
      if(NOT EXISTS ${root}/${inc} AND dir AND EXISTS ${root}/${dir}/${inc})
        set(inc ${dir}/${inc})
      endif()
      list(APPEND todo ${inc})
    endforeach()
  endwhile()
  list(SORT done)
  set(${out} ${done} PARENT_SCOPE)
endfunction()

# kv_install_headers(<root> <generated-root> <destination> <header...>):
# installs each header, given relative to <root>, from <root> or else from
# <generated-root>, at the same relative path below <destination>.
function(kv_install_headers root generated destination)
  foreach(name ${ARGN})
    if(EXISTS ${root}/${name})
      set(path ${root}/${name})
    else()
      set(path ${generated}/${name})
    endif()
    get_filename_component(dir ${name} DIRECTORY)
    install(FILES ${path} DESTINATION ${destination}/${dir})
  endforeach()
endfunction()

# kv_install_interface(<target> <include-destination> [BUILD_ONLY <dep...>]):
# readies a target's usage requirements for export. The include folders it
# names from the source or build tree hold in the build tree only; installed,
# the target's include folder is <include-destination>. The libraries named
# after BUILD_ONLY are compiled into the target and hidden from installed
# consumers. The rewrite runs at the end of the configure step, so that it
# also covers requirements added to the target after this call.
function(kv_install_interface target destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "BUILD_ONLY")
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                    CALL kv_export_interface [[${target}]] [[${destination}]] ${arg_BUILD_ONLY})")
endfunction()

function(kv_export_interface target destination)
  set(build_only ${ARGN})
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  foreach(d IN LISTS dirs)
    if(d MATCHES "^\\$<")
      list(APPEND wrapped "${d}")
    else()
      list(APPEND wrapped "$<BUILD_INTERFACE:${d}>")
    endif()
  endforeach()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${destination}>")
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")

  get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  if(libs)
    set(kept "")
    foreach(l IN LISTS libs)
      if(l IN_LIST build_only)
        list(APPEND kept "$<BUILD_INTERFACE:${l}>")
      else()
        list(APPEND kept "${l}")
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${kept}")
  endif()
endfunction()

# kv_install_package(<target> DESCRIPTION <text> [REQUIRES <pc...>]
#                    [REQUIRES_PRIVATE <pc...>] [LIBS_PRIVATE <flags...>]
#                    [CFLAGS <flags...>]):
# installs the shared library <target> and its package files:
#   <libdir>/cmake/<target>/<target>-config.cmake (from
#     cmake/install/<target>-config.cmake.in), its version file and the
#     exported target <target>::<target>;
#   <libdir>/pkgconfig/<target>.pc, naming the prefix installed under.
function(kv_install_package target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION"
                        "REQUIRES;REQUIRES_PRIVATE;LIBS_PRIVATE;CFLAGS")
  install(TARGETS ${target} EXPORT ${target}-targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(cmakedir ${KV_INSTALL_CMAKEDIR}/${target})
  install(EXPORT ${target}-targets NAMESPACE ${target}:: DESTINATION ${cmakedir})

  set(staging ${CMAKE_CURRENT_BINARY_DIR}/package)
  configure_package_config_file(${KV_INSTALL_TEMPLATES}/${target}-config.cmake.in
    ${staging}/${target}-config.cmake INSTALL_DESTINATION ${cmakedir})
  write_basic_package_version_file(${staging}/${target}-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${staging}/${target}-config.cmake ${staging}/${target}-config-version.cmake
          DESTINATION ${cmakedir})

  # The file names the prefix it is installed under, which `cmake --install
  # --prefix` may change after configuring: written at install time.
  foreach(dir libdir includedir)
    string(TOUPPER ${dir} DIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${DIR}})
      set(pc_${dir} ${CMAKE_INSTALL_${DIR}})
    else()
      set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${DIR}}")
    endif()
  endforeach()
  set(pc_prefix "@KV_INSTALLED_PREFIX@")
  # Optional fields: a line each, only when the library has a value for it.
  set(pc_fields "")
  foreach(field IN ITEMS "Requires;REQUIRES" "Requires.private;REQUIRES_PRIVATE"
                         "Libs.private;LIBS_PRIVATE")
    list(GET field 0 name)
    list(GET field 1 arg)
    if(arg_${arg})
      list(JOIN arg_${arg} " " value)
      string(APPEND pc_fields "${name}: ${value}\n")
    endif()
  endforeach()
  list(JOIN arg_CFLAGS " " pc_cflags)
  set(pc_name ${target})
  set(pc_description "${arg_DESCRIPTION}")
  configure_file(${KV_INSTALL_TEMPLATES}/library.pc.in ${staging}/${target}.pc.in @ONLY)
  if(IS_ABSOLUTE ${KV_INSTALL_PKGCONFIGDIR})
    set(pc_destination ${KV_INSTALL_PKGCONFIGDIR})
  else()
    set(pc_destination "\${CMAKE_INSTALL_PREFIX}/${KV_INSTALL_PKGCONFIGDIR}")
  endif()
  install(CODE "
    set(KV_INSTALLED_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${staging}/${target}.pc.in\" \"${staging}/installed/${target}.pc\" @ONLY)
    file(INSTALL \"${staging}/installed/${target}.pc\" DESTINATION \"${pc_destination}\")")
endfunction()
