vorn_gtest(e2e_firmware_test SOURCES e2e/firmware_e2e_test.cpp LABELS e2e)
target_compile_definitions(e2e_firmware_test PRIVATE VORN_HUB_SIM="$<TARGET_FILE:vorn-hub-sim>")
add_dependencies(e2e_firmware_test vorn-hub-sim)
