target_sources(vorn_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/painters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_map.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transparent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/my_label.cpp
    ${CMAKE_CURRENT_LIST_DIR}/my_textbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trackbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/combobox.cpp
)
# The disc tinting loop runs per palette-drag event; at -O2 GCC only vectorises it with the
# dynamic cost model.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/painters.cpp TARGET_DIRECTORY vorn_ui
                                PROPERTIES COMPILE_OPTIONS -fvect-cost-model=dynamic)
endif()
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/widget_shots ${CMAKE_BINARY_DIR}/tools/widget_shots)
