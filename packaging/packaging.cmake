include(GNUInstallDirs)
set(VORN_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR})

install(TARGETS vorn-hub-studio vorn-hub-sim RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vorn-hub-studio)
install(DIRECTORY ${VORN_BIN_DIR}/images ${VORN_BIN_DIR}/files
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vorn-hub-studio)
install(FILES ${VORN_PACKAGING_DIR}/70-vorn-hub.rules DESTINATION lib/udev/rules.d)
install(FILES ${VORN_PACKAGING_DIR}/${VORN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORN_PACKAGING_DIR}/${VORN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VORN_BIN_DIR}/images/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME ${VORN_APP_ID}.png OPTIONAL)
