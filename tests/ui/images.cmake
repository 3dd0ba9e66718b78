# The generated pictures, checked against the generator's own table.
vorn_gtest(images_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/images_test.cpp
    LIBS vorn_core vorn_ui Qt6::Gui)
target_include_directories(images_test PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_compile_definitions(images_test PRIVATE VORN_IMAGES_DIR="${VORN_BIN_DIR}/images")
add_dependencies(images_test vorn_images)
