target_sources(vorn_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/color_slot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/led_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/led_handlers.cpp
)
