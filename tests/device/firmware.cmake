vorn_gtest(device_firmware_test SOURCES device/firmware_test.cpp LABELS unit)
