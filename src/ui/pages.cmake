target_sources(vorn_ui PRIVATE home_panel.cpp)
