vorn_qtest(subpanels_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/subpanels_test.cpp LIBS vorn_sim)
