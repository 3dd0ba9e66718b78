target_sources(vorn_ui PRIVATE
    backdrop.cpp
    home_panel.cpp
    picture_preload.cpp
    translate.cpp
)
