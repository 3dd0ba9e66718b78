vorn_gtest(presets_store_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/presets_store_test.cpp
)

vorn_qtest(save_as_form_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/save_as_form_test.cpp
)
add_dependencies(save_as_form_test vorn_images)

vorn_qtest(presets_actions_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/presets_actions_test.cpp
)
target_compile_definitions(presets_actions_test PRIVATE VORN_SHIPPED_FILES="${CMAKE_SOURCE_DIR}/data/files")
add_dependencies(presets_actions_test vorn_images)
