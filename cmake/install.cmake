# Installation:  cmake --install <build dir> --prefix <prefix>
#   <prefix>/bin                            tarnwell, tarnwell-dump, tarnwell-faxin
#   <prefix>/share/man/man1                 their manual pages
#   <prefix>/share/doc/tarnwell/examples    the example set-up, ready to copy and run
#   <prefix>/lib/systemd/system             tarnwell.path and tarnwell.service
# The Debian package (debian/, built with dpkg-buildpackage) installs through these
# rules with the prefix /usr and the units in /lib/systemd/system.
include(GNUInstallDirs)

set(TARNWELL_SYSTEMD_UNITDIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd units: absolute, or relative to the installation prefix")

install(TARGETS tarnwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(TARNWELL_MANUAL_PAGES ${CMAKE_SOURCE_DIR}/docs/tarnwell.1)
foreach(tool tarnwell-dump tarnwell-faxin)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND TARNWELL_MANUAL_PAGES ${CMAKE_SOURCE_DIR}/docs/${tool}.1)
  endif()
endforeach()
install(FILES ${TARNWELL_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/setup/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The service names the program where this installation puts it, so it is written when
# installing, with that installation's prefix (a package's is /usr), straight to its
# place: two installations at the same moment share no file.
install(FILES ${CMAKE_SOURCE_DIR}/dist/systemd/tarnwell.path DESTINATION ${TARNWELL_SYSTEMD_UNITDIR})
install(CODE "
  set(TARNWELL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(unitdir \"${TARNWELL_SYSTEMD_UNITDIR}\")
  if(NOT IS_ABSOLUTE \"\${unitdir}\")
    set(unitdir \"\${CMAKE_INSTALL_PREFIX}/\${unitdir}\")
  endif()
  set(unit \"\$ENV{DESTDIR}\${unitdir}/tarnwell.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/dist/systemd/tarnwell.service.in\" \"\${unit}\" @ONLY)
")
