vorn_gtest(widgets_painters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_painters_test.cpp LIBS vorn_ui)
vorn_qtest(widgets_label_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_label_test.cpp)
vorn_qtest(widgets_trackbar_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_trackbar_test.cpp)
vorn_qtest(widgets_combobox_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_combobox_test.cpp)
