# vorn-imagegen draws every picture at build time; vorn_images runs it into bin/images.
add_executable(vorn-imagegen
    ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paint_kit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icon_art.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_art.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wheel_art.cpp
    ${CMAKE_CURRENT_LIST_DIR}/control_art.cpp
    ${CMAKE_CURRENT_LIST_DIR}/palette_art.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ico_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/png_file.cpp
    ${CMAKE_SOURCE_DIR}/src/ui/picture_map.cpp
)
target_include_directories(vorn-imagegen PRIVATE ${CMAKE_SOURCE_DIR}/tools)
# The palette is drawn by the colour math itself, so it links vorn_core.
target_link_libraries(vorn-imagegen PRIVATE vorn_core Qt6::Gui)
set_target_properties(vorn-imagegen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
vorn_warnings(vorn-imagegen)

set(VORN_IMAGES_DIR ${VORN_BIN_DIR}/images)
# The file names come from the generator's own table, so the build knows each output (a
# deleted picture is drawn again, and clean removes them).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/picture_table.h)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/picture_table.h vorn_picture_lines
     REGEX "^ *(\\{|inline constexpr std::string_view kIconFile =) *\"[^\"]+\"")
set(vorn_picture_files)
foreach(line IN LISTS vorn_picture_lines)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(picture ${CMAKE_MATCH_1})
    list(APPEND vorn_picture_files ${VORN_IMAGES_DIR}/${picture})
    # Each PNG has its decoded copy beside it (not the icon, which Qt reads itself).
    if(picture MATCHES "\\.png$")
        list(APPEND vorn_picture_files ${VORN_IMAGES_DIR}/${picture}.argb32)
    endif()
endforeach()
add_custom_command(
    OUTPUT ${vorn_picture_files}
    # A sanitizer build checks the tool, not Qt's uninstrumented insides while it draws.
    COMMAND ${CMAKE_COMMAND} -E env TSAN_OPTIONS=report_bugs=0 ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:vorn-imagegen> ${VORN_IMAGES_DIR}
    DEPENDS vorn-imagegen
    COMMENT "Drawing the pictures into ${VORN_IMAGES_DIR}"
    VERBATIM)
add_custom_target(vorn_images ALL DEPENDS ${vorn_picture_files})

# A contact sheet of every picture, for looking at them: cmake --build . --target vorn_images_sheet
add_executable(vorn-image-sheet EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/contact_sheet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paint_kit.cpp
)
target_include_directories(vorn-image-sheet PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vorn-image-sheet PRIVATE Qt6::Gui)
set_target_properties(vorn-image-sheet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
vorn_warnings(vorn-image-sheet)
add_custom_target(vorn_images_sheet
    COMMAND vorn-image-sheet ${VORN_IMAGES_DIR} ${CMAKE_BINARY_DIR}/screenshots/images.png
    DEPENDS vorn_images
    COMMENT "Contact sheet of the pictures in ${CMAKE_BINARY_DIR}/screenshots/images.png"
    VERBATIM)
