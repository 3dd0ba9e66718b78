add_test(NAME e2e_studio_sim COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/studio_sim_e2e.sh ${VORN_BIN_DIR})
set_tests_properties(e2e_studio_sim PROPERTIES TIMEOUT 120 LABELS "e2e;threads" RUN_SERIAL TRUE)
