# `cpack -G DEB` in the build folder: one package with everything `cmake --install` installs
# (the tool, its data, the simulator, the udev rule and whatever is added later), to /usr.
set(CPACK_PACKAGE_NAME vorn-hub-studio)
set(CPACK_PACKAGE_VENDOR "Vorn-Hub Studio developers")
set(CPACK_PACKAGE_CONTACT "Vorn-Hub Studio developers <developers@vornhub.github.io>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for the Vorn-Hub steering wheel hub")
set(CPACK_PACKAGE_DESCRIPTION
    "Vorn-Hub Studio configures the Vorn-Hub, a USB HID hub that connects a car's\nfactory steering wheel to a racing PC. It maps every button, switch, paddle and\nknob input to a function of the chosen car, colours the button LEDs, sets the\nbrightness and start-up light effect, keeps named presets per car, downloads\nthe car catalogue and updates the hub's firmware. A simulated hub,\nvorn-hub-sim, lets the tool be tried without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package of the whole install, whatever components the programs add.
set(CPACK_DEB_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vornhub.github.io/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What is opened at run time, which shlibdeps cannot see: libcurl (the catalogue download)
# and Qt's platform plugins (the window).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), qt6-qpa-plugins")
# Without the Wayland plugin a Wayland desktop runs the window through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${VORN_PACKAGING_DIR}/postinst;${VORN_PACKAGING_DIR}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
