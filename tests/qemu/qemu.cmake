# The hub link against a real Linux USB HID stack: a Debian kernel booted in QEMU, with
# vorn-hub-sim on a USB gadget and the guest test program in the initramfs.
add_executable(vorn_qemu_guest_test
    ${CMAKE_CURRENT_LIST_DIR}/guest_hub_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guest_hub.cpp
)
target_include_directories(vorn_qemu_guest_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorn_qemu_guest_test PRIVATE vorn_core GTest::gtest)
# Only the libraries it calls go into the guest.
target_link_options(vorn_qemu_guest_test PRIVATE -Wl,--as-needed)
vorn_warnings(vorn_qemu_guest_test)
set_target_properties(vorn_qemu_guest_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_test(NAME qemu_hub_link
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-guest-test
                 --sim $<TARGET_FILE:vorn-hub-sim>
                 --guest-test $<TARGET_FILE:vorn_qemu_guest_test>
                 --work ${CMAKE_BINARY_DIR}/qemu)
# The guest has two virtual CPUs.
set_tests_properties(qemu_hub_link PROPERTIES LABELS "qemu" SKIP_RETURN_CODE 77 TIMEOUT 360
                     PROCESSORS 2)
