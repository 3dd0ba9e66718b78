target_sources(vorn_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/presets.cpp
)
target_sources(vorn_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/presets_actions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/save_as_form.cpp
)
