target_sources(vorn_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/subpanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clutch_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/knob_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/multi_switch_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/button_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/toggle_panel.cpp
)
