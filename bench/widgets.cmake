add_executable(bench_widgets ${CMAKE_CURRENT_LIST_DIR}/bench_widgets.cpp)
target_link_libraries(bench_widgets PRIVATE vorn_ui benchmark::benchmark)
vorn_warnings(bench_widgets)
set_target_properties(bench_widgets PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
