# Subsystems are static libraries built from every .cpp file of their folder.
# vexlink_internal links them all (as one rescanned group, so they may call
# one another in any direction); the component links them whole.

define_property(GLOBAL PROPERTY VX_SUBSYSTEMS BRIEF_DOCS "subsystem libraries" FULL_DOCS "subsystem libraries")

# vx_subsystem(NAME DIR [DIR...]): a static library of every .cpp in the DIRs.
function(vx_subsystem name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
    target_compile_definitions(${name} PRIVATE VEXLINK_BUILDING_COMPONENT=1)
    set_property(GLOBAL APPEND PROPERTY VX_SUBSYSTEMS ${name})
  endif()
endfunction()

function(vx_finish_component)
  get_property(subs GLOBAL PROPERTY VX_SUBSYSTEMS)
  list(JOIN subs "," joined)
  add_library(vexlink_internal INTERFACE)
  if(subs)
    target_link_libraries(vexlink_internal INTERFACE "$<LINK_GROUP:RESCAN,${joined}>"
      KroCommonSymbols OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
  else()
    target_link_libraries(vexlink_internal INTERFACE KroCommonSymbols)
  endif()

  add_library(vexlinkhttp SHARED ${CMAKE_SOURCE_DIR}/client/exports/Component.cpp)
  set_target_properties(vexlinkhttp PROPERTIES VERSION 3.0.0 SOVERSION 3)
  target_compile_definitions(vexlinkhttp PRIVATE VEXLINK_BUILDING_COMPONENT=1)
  if(subs)
    target_link_libraries(vexlinkhttp PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${joined}>")
  endif()
  target_link_libraries(vexlinkhttp PUBLIC KroCommonSymbols PRIVATE OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
  # No --exclude-libs: the exported boundary comes from the subsystem archives;
  # -fvisibility=hidden already keeps everything else in.
  target_link_options(vexlinkhttp PRIVATE -Wl,--no-undefined)
endfunction()
