# Installs the kiosk login session: the script and its entry, which name
# the installed paths, so they are written at install time, when the prefix
# is known (a package's is /usr). Display managers read /usr/share/xsessions
# whatever the prefix. Run by install(SCRIPT) with VIDEOPLAYER_DATA_DIR (the
# sources) and VIDEOPLAYER_STAGING_DIR (in the build tree) set.
set(VIDEOPLAYER_BINARY "${CMAKE_INSTALL_PREFIX}/bin/videoplayer")
set(VIDEOPLAYER_KIOSK_SESSION "${CMAKE_INSTALL_PREFIX}/libexec/videoplayer/kiosk-session")
set(staging "${VIDEOPLAYER_STAGING_DIR}")
configure_file("${VIDEOPLAYER_DATA_DIR}/videoplayer-kiosk-session.in" "${staging}/kiosk-session"
    @ONLY)
configure_file("${VIDEOPLAYER_DATA_DIR}/videoplayer-kiosk.desktop.in"
    "${staging}/videoplayer-kiosk.desktop" @ONLY)
file(INSTALL "${staging}/kiosk-session" DESTINATION "${CMAKE_INSTALL_PREFIX}/libexec/videoplayer"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(xsessions "${CMAKE_INSTALL_PREFIX}/share/xsessions")
else()
    set(xsessions /usr/share/xsessions)
endif()
file(INSTALL "${staging}/videoplayer-kiosk.desktop" DESTINATION "${xsessions}")
