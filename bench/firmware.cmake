add_executable(bench_firmware ${CMAKE_CURRENT_LIST_DIR}/bench_firmware.cpp)
target_link_libraries(bench_firmware PRIVATE vorn_sim vorn_core benchmark::benchmark)
vorn_warnings(bench_firmware)
set_target_properties(bench_firmware PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
