target_sources(vorn_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/painters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transparent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/my_label.cpp
    ${CMAKE_CURRENT_LIST_DIR}/my_textbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trackbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/combobox.cpp
)
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/widget_shots ${CMAKE_BINARY_DIR}/tools/widget_shots)
