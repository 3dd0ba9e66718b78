target_sources(vorn_ui PRIVATE setting_panel.cpp)
