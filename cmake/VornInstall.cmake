# Install layout (GNUInstallDirs): programs in bin/, read-only data in share/vorn-hub-studio/,
# the desktop entry, metainfo and icon where desktops look for them. Components: "studio"
# (the tool and its data), "simulator" (vorn-hub-sim), "cli" (vorn-hub, its manual page and
# completion), "udev" (the rule, outside the prefix).
include(GNUInstallDirs)

set(VORN_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/vorn-hub-studio)

# Where udev reads rules: the system's folder, never one under the install prefix.
find_package(PkgConfig REQUIRED)
pkg_get_variable(VORN_SYSTEM_UDEVDIR udev udevdir)
if(NOT VORN_SYSTEM_UDEVDIR)
    set(VORN_SYSTEM_UDEVDIR /lib/udev)
endif()
set(VORN_UDEV_RULES_DIR "${VORN_SYSTEM_UDEVDIR}/rules.d" CACHE PATH "Folder the udev rule is installed to")

# A program installed to bin/ as part of the tool; COMPONENT overrides "studio".
function(vorn_install_program target)
    cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
    if(NOT ARG_COMPONENT)
        set(ARG_COMPONENT studio)
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT})
endfunction()
