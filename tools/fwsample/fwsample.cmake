# vorn-fwsample: writes sample firmware images for the simulator (scripts/sim-demo). It lives
# outside bin/ so that the program folder never holds an image the tool could send to a hub.
add_executable(vorn-fwsample ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vorn-fwsample PRIVATE vorn_core)
set_target_properties(vorn-fwsample PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
vorn_warnings(vorn-fwsample)
