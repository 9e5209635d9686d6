# An install with a prefix, and one into a DESTDIR, write only under it, the
# kiosk session's entry among them (in the prefix's share/xsessions): an
# install into a scratch prefix must leave the machine's display manager
# alone. Run in script mode, so that the files this very install wrote are
# checked, not a manifest another install beside it may have rewritten.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -P install-prefix.cmake
cmake_minimum_required(VERSION 3.25)
set(failed FALSE)
file(REMOVE_RECURSE "${SCRATCH}")

# The manifest names each file as installed (DESTDIR left out): each must be
# under the prefix, and there under DESTDIR.
function(check_install what destdir prefix)
    set(ENV{DESTDIR} "${destdir}")
    set(CMAKE_INSTALL_PREFIX "${prefix}")
    set(CMAKE_INSTALL_MANIFEST_FILES)
    include("${BUILD_DIR}/cmake_install.cmake")
    unset(ENV{DESTDIR})
    set(outside)
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        string(FIND "${file}" "${prefix}/" at)
        if(NOT at EQUAL 0 OR NOT EXISTS "${destdir}${file}")
            list(APPEND outside "${file}")
        endif()
    endforeach()
    list(LENGTH CMAKE_INSTALL_MANIFEST_FILES count)
    if(outside OR count EQUAL 0)
        message("FAIL ${what}: ${count} files, not in ${destdir}${prefix}: ${outside}")
        set(failed TRUE PARENT_SCOPE)
    else()
        message("ok   ${what}: all ${count} files in ${destdir}${prefix}")
    endif()
    set(entry "${destdir}${prefix}/share/xsessions/videoplayer-kiosk.desktop")
    if(EXISTS "${entry}")
        message("ok   ${what}: the session's entry is in the prefix's share/xsessions")
    else()
        message("FAIL ${what}: no session entry at ${entry}")
        set(failed TRUE PARENT_SCOPE)
    endif()
endfunction()

check_install("cmake --install --prefix P" "" "${SCRATCH}/prefix")
check_install("DESTDIR=D, prefix /usr/local" "${SCRATCH}/root" /usr/local)
file(REMOVE_RECURSE "${SCRATCH}")
if(failed)
    message(FATAL_ERROR "an install wrote outside its prefix")
endif()
