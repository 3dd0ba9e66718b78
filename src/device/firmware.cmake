target_sources(vorn_core PRIVATE firmware.cpp)
target_sources(vorn_ui PRIVATE firmware_form.cpp)
include(${CMAKE_SOURCE_DIR}/tools/fwsample/fwsample.cmake)
