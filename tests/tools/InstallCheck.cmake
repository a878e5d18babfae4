# Installs the build tree into a fresh prefix and checks the package a host builds
# against: its files (the library with its SONAME links, the public headers, the
# command-line hosts, the pkg-config and CMake files, and nothing of the tests or the
# host framework stand-in), then a small host built against the installed tree alone,
# once through pkg-config and once through find_package, run against the installed
# library. The host's own framework library is the stand-in, installed on its own
# (component "hostframework") into a folder of the host's.
# Variables: BUILD, SOURCE, WORK, CXX, GENERATOR, LIBDIR, BINDIR, INCLUDEDIR,
# SCRIPT_HOST (1 when vexlink-js is built), SANITIZE (compiler and linker flags).

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${what} failed (${rc}): ${command}\n--- stdout ---\n${out}\n--- stderr ---\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n  expected: '${expected}'\n  got:      '${actual}'")
  endif()
endfunction()

# The files under a folder, relative to it and sorted.
function(files_under folder out)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(dynamic_section file out)
  find_program(READELF readelf REQUIRED)
  run("readelf ${file}" ${READELF} -d ${file})
  set(${out} "${RUN_OUTPUT}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK}/prefix)
set(framework ${WORK}/framework)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(clean_env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=PKG_CONFIG_PATH)

# ---- the installed tree
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
set(expected
    ${BINDIR}/vexlink
    ${INCLUDEDIR}/vexlink/client/Authentication.h
    ${INCLUDEDIR}/vexlink/client/ComponentErrors.h
    ${INCLUDEDIR}/vexlink/client/Entry.h
    ${INCLUDEDIR}/vexlink/client/Version.h
    ${INCLUDEDIR}/vexlink/client/VexlinkHttp.h
    ${INCLUDEDIR}/vexlink/hostbridge/CError.h
    ${INCLUDEDIR}/vexlink/hostbridge/FilePath.h
    ${INCLUDEDIR}/vexlink/hostbridge/HostAbi.h
    ${INCLUDEDIR}/vexlink/hostbridge/KroGen.h
    ${INCLUDEDIR}/vexlink/hostbridge/QORExceptions.h
    ${INCLUDEDIR}/vexlink/platform/Export.h
    ${LIBDIR}/cmake/vexlinkhttp/vexlinkhttpConfig.cmake
    ${LIBDIR}/cmake/vexlinkhttp/vexlinkhttpConfigVersion.cmake
    ${LIBDIR}/libvexlinkhttp.so
    ${LIBDIR}/libvexlinkhttp.so.3
    ${LIBDIR}/libvexlinkhttp.so.3.0.0
    ${LIBDIR}/pkgconfig/vexlinkhttp.pc)
if(SCRIPT_HOST)
  list(APPEND expected ${BINDIR}/vexlink-js)
endif()
list(SORT expected)
files_under(${prefix} installed)
expect_equal("the installed files" "${installed}" "${expected}")

set(lib ${prefix}/${LIBDIR})
file(READ_SYMLINK ${lib}/libvexlinkhttp.so link)
expect_equal("libvexlinkhttp.so links to" "${link}" "libvexlinkhttp.so.3")
file(READ_SYMLINK ${lib}/libvexlinkhttp.so.3 link)
expect_equal("libvexlinkhttp.so.3 links to" "${link}" "libvexlinkhttp.so.3.0.0")
dynamic_section(${lib}/libvexlinkhttp.so.3.0.0 section)
if(NOT section MATCHES "Library soname: \\[libvexlinkhttp\\.so\\.3\\]")
  message(FATAL_ERROR "the installed library's SONAME is not libvexlinkhttp.so.3:\n${section}")
endif()
if(section MATCHES "${BUILD}")
  message(FATAL_ERROR "the installed library still looks into the build tree:\n${section}")
endif()
dynamic_section(${prefix}/${BINDIR}/vexlink section)
if(NOT section MATCHES "\\[\\$ORIGIN/\\.\\./${LIBDIR}\\]")
  message(FATAL_ERROR "the installed vexlink does not find the library beside it:\n${section}")
endif()

# ---- the host's framework, installed on its own
run("cmake --install --component hostframework" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${framework}
    --component hostframework)
files_under(${framework} installed)
expect_equal("the host framework component" "${installed}" "${LIBDIR}/libKroCommonSymbols.so")
set(framework_lib ${framework}/${LIBDIR})

# The installed command-line host runs with the library beside it and the framework.
run("the installed vexlink" ${clean_env} LD_LIBRARY_PATH=${framework_lib} ${prefix}/${BINDIR}/vexlink --version)
if(NOT RUN_OUTPUT MATCHES "^3\\.0\\.0\\.278\n")
  message(FATAL_ERROR "the installed vexlink --version printed '${RUN_OUTPUT}'")
endif()

# What the host prints: the version, then the library it was given, which must be the
# installed one.
function(expect_installed_library what output)
  if(NOT output MATCHES "^3\\.0\\.0\\.278\n([^\n]*)\n$")
    message(FATAL_ERROR "${what} printed '${output}'")
  endif()
  get_filename_component(loaded ${CMAKE_MATCH_1} REALPATH)
  get_filename_component(installed ${lib}/libvexlinkhttp.so.3.0.0 REALPATH)
  expect_equal("${what}: the component loaded from" "${loaded}" "${installed}")
endfunction()

separate_arguments(sanitize UNIX_COMMAND "${SANITIZE}")
set(host_source ${SOURCE}/tests/tools/installed-host)

# ---- a host built through pkg-config
run("pkg-config" ${clean_env} PKG_CONFIG_LIBDIR=${lib}/pkgconfig pkg-config --cflags --libs vexlinkhttp)
string(STRIP "${RUN_OUTPUT}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("pkg-config --modversion" ${clean_env} PKG_CONFIG_LIBDIR=${lib}/pkgconfig pkg-config --modversion vexlinkhttp)
expect_equal("pkg-config --modversion" "${RUN_OUTPUT}" "3.0.0.278\n")
run("building the host through pkg-config" ${CXX} -std=c++17 ${sanitize} ${host_source}/Host.cpp ${flags}
    -L${framework_lib} -lKroCommonSymbols -ldl -o ${WORK}/host-pkgconfig)
run("the host built through pkg-config" ${clean_env} LD_LIBRARY_PATH=${lib}:${framework_lib} ${WORK}/host-pkgconfig)
expect_installed_library("the host built through pkg-config" "${RUN_OUTPUT}")

# ---- a host built through find_package
run("configuring the host project" ${clean_env} ${CMAKE_COMMAND} -S ${host_source} -B ${WORK}/cmake-host -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DHOST_FRAMEWORK=${framework_lib}/libKroCommonSymbols.so "-DCMAKE_CXX_FLAGS=${SANITIZE}"
    "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE}")
run("building the host project" ${CMAKE_COMMAND} --build ${WORK}/cmake-host)
# Its run path names the installed library's folder and the framework's: no variable.
run("the host built through find_package" ${clean_env} ${WORK}/cmake-host/installed_host)
expect_installed_library("the host built through find_package" "${RUN_OUTPUT}")

file(REMOVE_RECURSE ${WORK})
