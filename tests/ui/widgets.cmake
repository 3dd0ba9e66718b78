vorn_gtest(widgets_painters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_painters_test.cpp LIBS vorn_ui)
