target_sources(vorn_ui PRIVATE
    background_worker.h
    main_window.h
    main_window.cpp
    common.cpp
    single_instance.cpp
)

add_executable(vorn-hub-studio main.cpp)
target_link_libraries(vorn-hub-studio PRIVATE vorn_ui)
target_compile_definitions(vorn-hub-studio PRIVATE VORN_APP_ID="${VORN_APP_ID}")
vorn_warnings(vorn-hub-studio)
