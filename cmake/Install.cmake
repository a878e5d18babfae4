# What `cmake --install` puts under its prefix for a host that builds against the
# component: the library with its SONAME links, the public headers (the chief header,
# what it includes, the exported authentication functions, the component's error codes
# and the host framework's procedure types), the command-line hosts, a pkg-config file and a CMake package
# (find_package(vexlinkhttp), target vexlink::vexlinkhttp). Nothing of the tests and
# nothing of the host framework stand-in: a host links and ships its own framework
# library. The stand-in can be installed on its own for the command-line hosts:
#   cmake --install build --prefix DIR --component hostframework
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VX_PACKAGE vexlinkhttp)
set(VX_INCLUDE_SUBDIR vexlink)
set(VX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${VX_PACKAGE})
set(VX_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The public headers are those a host sees (vx_api), plus the generated version
# header beside them; they keep their folders, as they include one another as
# "client/Entry.h".
get_target_property(vx_public_headers vx_api VX_HEADERS)
install(TARGETS vexlinkhttp LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(header IN LISTS vx_public_headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${VX_INCLUDE_SUBDIR}/${folder})
endforeach()
install(FILES ${VX_INCLUDE_ROOT}/vx_api/client/Version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${VX_INCLUDE_SUBDIR}/client)

install(TARGETS KroCommonSymbols LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT hostframework EXCLUDE_FROM_ALL)

# The hosts find the component (and a framework installed beside it) from where they are.
file(RELATIVE_PATH vx_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set(VX_HOST_INSTALL_RPATH "$ORIGIN/${vx_bin_to_lib}")

function(vx_install_host target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${VX_HOST_INSTALL_RPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

vx_install_host(vexlink)

# The script host may be added after this file is read: it is looked for once the
# top-level folder has been read whole.
function(vx_install_script_host)
  if(TARGET vexlink-js)
    vx_install_host(vexlink-js)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vx_install_script_host)

# pkg-config: the prefix is found from the file's own place, so the tree may be
# installed under any --prefix and moved.
file(RELATIVE_PATH VX_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${VX_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VX_PC_TO_PREFIX "${VX_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/vexlinkhttp.pc.in ${CMAKE_BINARY_DIR}/install/${VX_PACKAGE}.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/${VX_PACKAGE}.pc DESTINATION ${VX_PKGCONFIG_DIR})

get_target_property(VX_LIBRARY_VERSION vexlinkhttp VERSION)
get_target_property(VX_LIBRARY_SOVERSION vexlinkhttp SOVERSION)
set(VX_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(VX_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/${VX_INCLUDE_SUBDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vexlinkhttpConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/install/${VX_PACKAGE}Config.cmake INSTALL_DESTINATION ${VX_CMAKE_DIR}
                              PATH_VARS VX_LIBDIR VX_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/${VX_PACKAGE}ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/${VX_PACKAGE}Config.cmake
              ${CMAKE_BINARY_DIR}/install/${VX_PACKAGE}ConfigVersion.cmake DESTINATION ${VX_CMAKE_DIR})
