vorn_gtest(colour_math_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colour_math_test.cpp LIBS vorn_core)
