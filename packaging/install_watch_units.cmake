# Run by `cmake --install` (and CPack): writes the watcher's unit and autostart entry with
# the program's path under the prefix of this install, which a package chooses only when
# it is built. VORN_WATCH_SOURCE, VORN_WATCH_RELATIVE_BINDIR and VORN_WATCH_SHAREDIR come
# from the install(CODE) before this script.
set(VORN_WATCH_BINDIR "${CMAKE_INSTALL_PREFIX}/${VORN_WATCH_RELATIVE_BINDIR}")
foreach(unit "vorn-hub-watch.service|lib/systemd/user" "vorn-hub-watch.desktop|${VORN_WATCH_SHAREDIR}/autostart")
    string(REPLACE "|" ";" parts "${unit}")
    list(GET parts 0 name)
    list(GET parts 1 folder)
    set(target "${CMAKE_INSTALL_PREFIX}/${folder}/${name}")
    configure_file("${VORN_WATCH_SOURCE}/${name}.in" "$ENV{DESTDIR}${target}" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
    message(STATUS "Installing: $ENV{DESTDIR}${target}")
endforeach()
