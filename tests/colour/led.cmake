vorn_qtest(led_panel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/led_panel_test.cpp LIBS vorn_sim)
vorn_qtest(led_slots_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/led_slots_test.cpp LIBS vorn_sim)
vorn_qtest(led_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/led_window_test.cpp LIBS vorn_sim
           LABELS threads)
target_compile_definitions(led_window_test PRIVATE
    VORN_CATALOGUE_DIR="${CMAKE_SOURCE_DIR}/data/files")
