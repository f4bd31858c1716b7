# One library per subsystem folder, static unless VDX_SHARED_LIBS is set. Sources are globbed so that adding a
# file to a folder needs no edit here; subfolders are included.
function(vdx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(VDX_SHARED_LIBS)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  # AUTOMOC under Ninja reruns only when a file it already knows changes, so a
  # header added to the folder would get no moc and the link would fail. When
  # the globbed list changes, the autogen stamp is removed so moc runs again.
  set(listfile ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(old "")
  if(EXISTS ${listfile})
    file(READ ${listfile} old)
  endif()
  if(NOT old STREQUAL "${sources}")
    file(WRITE ${listfile} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# Every tst_*.cpp of a tests/<area> folder is one test executable linked to the
# given libraries and the shared test support.
function(vdx_tests area)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${area}_${base})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} vdx_testsupport Qt6::Test)
    add_test(NAME ${area}/${base} COMMAND ${target})
    set_tests_properties(${area}/${base} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1;VDX_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures"
      TIMEOUT 600)
  endforeach()
endfunction()

# A client library that our code calls through platform/clientlib (loaded the
# first time it is used): the target compiles against its headers and does not
# link it.
function(vdx_client_headers target pkgtarget)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${pkgtarget},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${pkgtarget},INTERFACE_COMPILE_OPTIONS>)
endfunction()

# The soname recorded in a shared library file: the name to load it by.
function(vdx_soname var file)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(NOT status EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "No soname found in ${file}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
