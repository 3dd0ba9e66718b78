# vorn_gtest(NAME SOURCES... [LIBS ...]): a GoogleTest program registered with CTest.
function(vorn_gtest name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE vorn_test_support ${arg_LIBS} GTest::gtest GTest::gtest_main
                          GTest::gmock)
    vorn_warnings(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    # Its own runtime folder: the locks shared by programs must not join parallel tests.
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
                         ENVIRONMENT "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/tests/run/${name};XDG_STATE_HOME=${CMAKE_BINARY_DIR}/tests/state/${name}"
                         LABELS "${arg_LABELS}")
endfunction()

# vorn_qtest(NAME SOURCES... [LIBS ...]): a Qt Test program, run on the offscreen platform.
function(vorn_qtest name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE vorn_test_support vorn_ui ${arg_LIBS} Qt6::Test)
    vorn_warnings(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORN_TEST_IMAGES=${VORN_BIN_DIR}/images;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/tests/run/${name};XDG_STATE_HOME=${CMAKE_BINARY_DIR}/tests/state/${name}"
                         LABELS "gui;${arg_LABELS}")
endfunction()
