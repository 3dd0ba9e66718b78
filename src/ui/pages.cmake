target_sources(vorn_ui PRIVATE
    backdrop.cpp
    file_icon.cpp
    home_panel.cpp
    picture_preload.cpp
    translate.cpp
)
