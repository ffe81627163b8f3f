# One static library per source folder, named after it. The program entry
# points (Zelta2004.cpp, ZePermW8.cpp) stay out of the libraries.
function(zelta_library name folder)
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _sources EXCLUDE REGEX "/(Zelta2004|ZePermW8)\\.cpp$")
  set(_has_cpp FALSE)
  foreach(_s IN LISTS _sources)
    if(_s MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Every tests/<area>/test_*.cpp is one QtTest executable, registered with
# CTest as <area>_<name> and run on an X server of its own. Files in
# tests/common are shared test support.
#
# Each test has a time limit, so that a test that hangs fails and no run waits
# for ever: ZELTA_TEST_TIMEOUT seconds, or the figure given for it in
# ZELTA_LONG_TESTS (pairs of name and seconds) for the few that run long. The
# limits are several times what a test takes on a loaded machine.
set(ZELTA_TEST_TIMEOUT 180)
function(zelta_tests)
  file(GLOB _support CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/tests/common/*.cpp ${CMAKE_SOURCE_DIR}/tests/common/*.h)
  add_library(test_support STATIC ${_support})
  target_include_directories(test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # ZLIB: the tests read back the workbooks they write (ZIP files).
  find_package(ZLIB REQUIRED)
  target_link_libraries(test_support PUBLIC ${ZELTA_APP_LIBRARIES} permissions Qt6::Test
                        ${GLPK_LIBRARY} ZLIB::ZLIB)
  set(_long ${ZELTA_LONG_TESTS})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/test_*.cpp)
  foreach(_t IN LISTS _tests)
    get_filename_component(_name ${_t} NAME_WE)
    get_filename_component(_dir ${_t} DIRECTORY)
    get_filename_component(_area ${_dir} NAME)
    set(_target ${_area}_${_name})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE test_support)
    # Every test runs on an X server of its own, so that a window test sees
    # activation, focus and cell editors as a desktop gives them, and with
    # user folders of its own (cmake/run-test).
    add_test(NAME ${_target}
             COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test ${CMAKE_SOURCE_DIR}/tools/with-x
                     $<TARGET_FILE:${_target}>)
    set(_timeout ${ZELTA_TEST_TIMEOUT})
    list(FIND _long ${_target} _at)
    if(_at GREATER -1)
      math(EXPR _at "${_at} + 1")
      list(GET _long ${_at} _timeout)
    endif()
    set_tests_properties(${_target} PROPERTIES
        ENVIRONMENT "ZELTA_UNATTENDED=1;ZELTA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT ${_timeout})
    # The tests of texts that must fit run once more under each font set of
    # tests/fonts, so that they hold whatever fonts a desktop has.
    if(_target IN_LIST ZELTA_FONT_SET_TESTS)
      foreach(_set IN LISTS ZELTA_FONT_SETS)
        add_test(NAME ${_target}.fonts-${_set}
                 COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test ${CMAKE_SOURCE_DIR}/tools/with-x
                         $<TARGET_FILE:${_target}>)
        set_tests_properties(${_target}.fonts-${_set} PROPERTIES
            ENVIRONMENT "ZELTA_UNATTENDED=1;ZELTA_SOURCE_DIR=${CMAKE_SOURCE_DIR};FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/fonts/${_set}.conf"
            TIMEOUT ${_timeout})
      endforeach()
    endif()
  endforeach()
endfunction()
