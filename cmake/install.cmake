# Installation:  cmake --install <build dir> --prefix <prefix>
#   <prefix>/bin                            tarnwell, tarnwell-dump, tarnwell-faxin
#   <prefix>/share/man/man1                 their manual pages
#   <prefix>/share/doc/tarnwell/examples    the example set-up, ready to copy and run
#   <prefix>/lib/systemd/system             tarnwell.path and tarnwell.service
# The Debian package:  cpack -G DEB --config <build dir>/CPackConfig.cmake
#   tarnwell_<version>_<arch>.deb, the same files under /usr.
include(GNUInstallDirs)

set(TARNWELL_SYSTEMD_UNITDIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd units, relative to the installation prefix")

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
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TARNWELL_SYSTEMD_UNITDIR}/tarnwell.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/dist/systemd/tarnwell.service.in\" \"\${unit}\" @ONLY)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TARNWELL developers <tarnwell@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "netmail cover pages for received faxes on a FidoNet system")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TARNWELL reads a fax receive log and, for every finished fax, posts a FidoNet\n"
    "netmail cover page with the fax file attached and records the call in the\n"
    "mailer's history. tarnwell-faxin enters faxes received by mgetty-fax, HylaFAX or\n"
    "Asterisk into the log; systemd units run tarnwell when it changes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mgetty-fax | hylafax-server | asterisk")
set(CPACK_STRIP_FILES ON)
include(CPack)
