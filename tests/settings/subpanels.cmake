vorn_qtest(subpanels_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/subpanels_test.cpp LIBS vorn_sim)
# Also leaves the pictures of the panels in screenshots/subpanels.
vorn_qtest(subpanels_screens_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/subpanels_screens_test.cpp LIBS vorn_sim)
target_compile_definitions(subpanels_screens_test PRIVATE
    VORN_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/subpanels")
