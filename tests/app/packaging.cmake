# The shipped desktop entry, metainfo and udev rule.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
add_test(NAME packaging_desktop_file
         COMMAND ${CMAKE_SOURCE_DIR}/tests/app/validate_packaging.sh desktop ${CMAKE_SOURCE_DIR}/packaging)
add_test(NAME packaging_metainfo
         COMMAND ${CMAKE_SOURCE_DIR}/tests/app/validate_packaging.sh metainfo ${CMAKE_SOURCE_DIR}/packaging)
add_test(NAME packaging_udev_rule
         COMMAND ${CMAKE_SOURCE_DIR}/tests/app/validate_packaging.sh udev ${CMAKE_SOURCE_DIR}/packaging)
set_tests_properties(packaging_desktop_file packaging_metainfo packaging_udev_rule
                     PROPERTIES SKIP_RETURN_CODE 77 LABELS unit)
