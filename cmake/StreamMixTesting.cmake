find_package(GTest REQUIRED)

# streammix_add_tests(LIBS <libs...> [LABELS <labels...>] [PROPERTIES <test properties...>])
#
# Every *_test.cpp in the calling directory becomes one test executable and
# one CTest test, named <dir>/<file stem>, linked to GoogleTest, the shared
# test support and LIBS. A file whose name holds "concurrency" also gets the
# label "concurrency": those are the tests the ThreadSanitizer build runs.
function(streammix_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${dir}")
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    set(target "${prefix}_${stem}")
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE streammix_test_support ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${dir}/${stem} COMMAND ${target})
    set(labels ${ARG_LABELS})
    if(stem MATCHES "concurrency")
      list(APPEND labels concurrency)
    endif()
    set_tests_properties(${dir}/${stem} PROPERTIES
      LABELS "${labels}"
      TIMEOUT 300
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;STREAMMIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      ${ARG_PROPERTIES})
  endforeach()
endfunction()
