# Tests that run under a comma-decimal locale. A CTest fixture compiles one into the build tree
# before the first of them runs (see make_comma_locale.cmake); each test finds it through LOCPATH.

set(ZEVCAM_TEST_LOCALE_DIR ${CMAKE_BINARY_DIR}/test-locales)
add_test(NAME zevcam_make_comma_locale
         COMMAND ${CMAKE_COMMAND} -DOUT_DIR=${ZEVCAM_TEST_LOCALE_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/make_comma_locale.cmake)
set_tests_properties(zevcam_make_comma_locale PROPERTIES FIXTURES_SETUP zevcam_comma_locale
                                                         TIMEOUT 120)

# zevcam_add_comma_locale_test(NAME sources... [LIBS libs...]): as zevcam_add_test, with every
# test of the executable run after the locale is made and with LOCPATH pointing at it.
function(zevcam_add_comma_locale_test name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE zevcam_test_support GTest::gtest_main ${ARG_LIBS})
    zevcam_target_defaults(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED zevcam_comma_locale
                                    ENVIRONMENT LOCPATH=${ZEVCAM_TEST_LOCALE_DIR})
endfunction()
