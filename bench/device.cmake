add_executable(bench_device ${CMAKE_CURRENT_SOURCE_DIR}/bench_device.cpp)
target_link_libraries(bench_device PRIVATE vorn_sim vorn_core benchmark::benchmark)
set_target_properties(bench_device PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
