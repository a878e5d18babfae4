# Subsystems are static libraries built from every .cpp file of their folder.
# Each one names the subsystems it uses, and the graph they form runs one way:
#   platform <- hostbridge <- auth, proxy <- client;  platform <- engine <- client;
#   script <- proxy;  the component's public headers (vx_api) <- auth.
# A subsystem sees the headers of its own folder and of the subsystems below it,
# and no others: the include path of each is a folder in the build tree that
# holds links to just those folders, so an include against the grain does not
# compile. The component is made of all their objects.

define_property(GLOBAL PROPERTY VX_SUBSYSTEMS BRIEF_DOCS "subsystem libraries" FULL_DOCS "subsystem libraries")

set(VX_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# vx_header_folder(NAME FOLDER): an include folder that makes the source folder
# FOLDER (relative to the source root) visible as "FOLDER/...". Its path goes
# to the variable NAME.
function(vx_header_folder var folder)
  string(REPLACE "/" "_" key ${folder})
  set(dir ${VX_INCLUDE_ROOT}/${key})
  get_filename_component(parent ${dir}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${dir}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# vx_header_set(NAME HEADER...): an interface target whose include folder shows
# only the named headers (paths from the source root, such as "client/Entry.h").
function(vx_header_set name)
  set(dir ${VX_INCLUDE_ROOT}/${name})
  foreach(header IN LISTS ARGN)
    get_filename_component(parent ${dir}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${dir}/${header})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${dir}/${header} SYMBOLIC)
    endif()
  endforeach()
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${dir})
  # The list, for what installs the headers.
  set_property(TARGET ${name} PROPERTY VX_HEADERS ${ARGN})
endfunction()

# vx_subsystem(NAME [DIRS dir...] [USES subsystem...]): a static library of
# every .cpp in the calling folder and the DIRS below it, linked to the
# subsystems it USES (and through them to theirs).
function(vx_subsystem name)
  cmake_parse_arguments(S "" "" "DIRS;USES" ${ARGN})
  set(sources)
  foreach(dir IN ITEMS ${CMAKE_CURRENT_SOURCE_DIR} LISTS S_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  vx_header_folder(include ${folder})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${include})
  target_link_libraries(${name} PUBLIC ${S_USES} OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PRIVATE VEXLINK_BUILDING_COMPONENT=1)
  set_property(GLOBAL APPEND PROPERTY VX_SUBSYSTEMS ${name})
endfunction()

function(vx_finish_component)
  get_property(subs GLOBAL PROPERTY VX_SUBSYSTEMS)
  # Every subsystem, for the tests that do not name theirs.
  add_library(vexlink_internal INTERFACE)
  target_link_libraries(vexlink_internal INTERFACE ${subs} KroCommonSymbols)

  # The component is made of every object of every subsystem, used or not.
  set(objects)
  foreach(sub IN LISTS subs)
    list(APPEND objects $<TARGET_OBJECTS:${sub}>)
  endforeach()
  add_library(vexlinkhttp SHARED ${CMAKE_SOURCE_DIR}/client/exports/Component.cpp ${objects})
  set_target_properties(vexlinkhttp PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_compile_definitions(vexlinkhttp PRIVATE VEXLINK_BUILDING_COMPONENT=1)
  # A host sees the component's public headers and nothing else of it.
  target_link_libraries(vexlinkhttp PUBLIC vx_api KroCommonSymbols PRIVATE OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
  # -fvisibility=hidden and the export macro make the exported boundary.
  target_link_options(vexlinkhttp PRIVATE -Wl,--no-undefined)
endfunction()
