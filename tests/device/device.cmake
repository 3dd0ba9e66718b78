vorn_gtest(device_commands_test SOURCES device/commands_test.cpp LABELS unit)
vorn_gtest(device_link_test SOURCES device/link_test.cpp LABELS "unit;threads")
vorn_gtest(device_socket_link_test SOURCES device/socket_link_test.cpp LABELS "unit;threads")
vorn_gtest(device_monitor_test SOURCES device/monitor_test.cpp LABELS "unit;threads")
