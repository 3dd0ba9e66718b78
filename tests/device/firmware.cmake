vorn_gtest(device_firmware_test SOURCES device/firmware_test.cpp LABELS unit)
vorn_qtest(device_firmware_form_test SOURCES device/firmware_form_test.cpp LABELS threads)
