# Start-up of the tool against a bare Qt window, both measured by a preloaded probe.
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
vorn_warnings(bare_window)
# Not benchmarks themselves: kept out of bench/, where bench/run starts every program.
set_target_properties(bare_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/programs)

add_library(bench_startup_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/bench_startup_probe.cpp)
target_link_libraries(bench_startup_probe PRIVATE Qt6::Widgets)
vorn_warnings(bench_startup_probe)
set_target_properties(bench_startup_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/programs)

add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE benchmark::benchmark)
vorn_warnings(bench_startup)
target_compile_definitions(bench_startup PRIVATE
    VORN_STUDIO="$<TARGET_FILE:vorn-hub-studio>"
    VORN_BARE_WINDOW="$<TARGET_FILE:bare_window>"
    VORN_PROBE_LIB="$<TARGET_FILE:bench_startup_probe>")
add_dependencies(bench_startup vorn-hub-studio bare_window bench_startup_probe vorn_images
                 vorn_catalogue_files)
set_target_properties(bench_startup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
