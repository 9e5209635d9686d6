# Installs the kiosk login session and the kiosk service: the scripts, the
# session's entry and the service's unit, which name
# the installed paths, so they are written at install time, when the prefix
# is known (a package's is /usr). Run by install(SCRIPT) with
# VIDEOPLAYER_DATA_DIR (the sources), VIDEOPLAYER_STAGING_DIR (in the build
# tree) and VIDEOPLAYER_XSESSIONS_DIR (where the entry goes: relative to the
# prefix, or absolute) set. The entry stays under the prefix unless the
# sessions folder is given as an absolute path: an install into a scratch
# prefix must not replace the entry a working kiosk's display manager reads.
set(VIDEOPLAYER_BINARY "${CMAKE_INSTALL_PREFIX}/bin/videoplayer")
set(VIDEOPLAYER_KIOSK_SESSION "${CMAKE_INSTALL_PREFIX}/libexec/videoplayer/kiosk-session")
set(VIDEOPLAYER_KIOSK_SERVICE "${CMAKE_INSTALL_PREFIX}/libexec/videoplayer/kiosk-service")
# A folder of its own for each install, so that installs side by side (the
# package tests) do not write each other's files.
string(RANDOM LENGTH 12 staging_tag)
set(staging "${VIDEOPLAYER_STAGING_DIR}/${staging_tag}")
configure_file("${VIDEOPLAYER_DATA_DIR}/videoplayer-kiosk-session.in" "${staging}/kiosk-session"
    @ONLY)
configure_file("${VIDEOPLAYER_DATA_DIR}/videoplayer-kiosk-service.in" "${staging}/kiosk-service"
    @ONLY)
configure_file("${VIDEOPLAYER_DATA_DIR}/videoplayer-kiosk.desktop.in"
    "${staging}/videoplayer-kiosk.desktop" @ONLY)
configure_file("${VIDEOPLAYER_DATA_DIR}/videoplayer-kiosk@.service.in"
    "${staging}/videoplayer-kiosk@.service" @ONLY)
file(INSTALL "${staging}/kiosk-session" "${staging}/kiosk-service"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/libexec/videoplayer"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
if(IS_ABSOLUTE "${VIDEOPLAYER_XSESSIONS_DIR}")
    set(xsessions "${VIDEOPLAYER_XSESSIONS_DIR}")
else()
    set(xsessions "${CMAKE_INSTALL_PREFIX}/${VIDEOPLAYER_XSESSIONS_DIR}")
endif()
file(INSTALL "${staging}/videoplayer-kiosk.desktop" DESTINATION "${xsessions}")
# systemd reads /usr/local/lib/systemd/system as well; Debian 12's packages
# keep their units in /lib/systemd/system.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(units /lib/systemd/system)
else()
    set(units "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
file(INSTALL "${staging}/videoplayer-kiosk@.service" DESTINATION "${units}")
file(REMOVE_RECURSE "${staging}")
