# The shipped catalogue goes beside the programs, in bin/files, with a folder for every car
# (the car's presets live there).
file(GLOB vorn_catalogue_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/files/*.json)

set(vorn_catalogue_commands)
foreach(source ${vorn_catalogue_sources})
    get_filename_component(name "${source}" NAME)
    get_filename_component(stem "${source}" NAME_WLE)
    list(APPEND vorn_catalogue_commands
         COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${VORN_BIN_DIR}/files/${name}")
    if(NOT name STREQUAL "garage.json")
        list(APPEND vorn_catalogue_commands
             COMMAND ${CMAKE_COMMAND} -E make_directory "${VORN_BIN_DIR}/files/${stem}")
    endif()
endforeach()

# Runs on every build: cheap, and it puts back a deleted files folder or car folder.
add_custom_target(vorn_catalogue_files ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VORN_BIN_DIR}/files"
    ${vorn_catalogue_commands}
    SOURCES ${vorn_catalogue_sources}
    COMMENT "Copying the car catalogue to bin/files"
    VERBATIM)

if(TARGET vorn-hub-studio)
    add_dependencies(vorn-hub-studio vorn_catalogue_files)
endif()
