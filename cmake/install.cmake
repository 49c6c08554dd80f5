# SPDX-License-Identifier: GPL-2.0-or-later
# Installation:  cmake --install <build dir> --prefix <prefix>
#   <prefix>/bin                            tarnwell, tarnwell-dump, tarnwell-faxin
#   <prefix>/share/man/man1                 their manual pages
#   <prefix>/share/doc/tarnwell/examples    the example set-up, ready to copy and run
#   <prefix>/lib/systemd/system             tarnwell.path and tarnwell.service, and the
#                                           drop-in that gives asterisk.service the spool's group
#   <prefix>/libexec/tarnwell               the hooks for mgetty-fax and HylaFAX
#   <prefix>/share/tarnwell                 the configuration's defaults (defaults.cfg) and
#                                           cover template (cover.tpl), the template of the
#                                           system's configuration (TARNWELL.CFG.template,
#                                           which the Debian package writes to
#                                           /etc/tarnwell/TARNWELL.CFG), the dialplan for
#                                           Asterisk, crashmail's filter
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

install(FILES ${CMAKE_SOURCE_DIR}/dist/systemd/tarnwell.path DESTINATION ${TARNWELL_SYSTEMD_UNITDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/systemd/asterisk.service.d/tarnwell.conf
        DESTINATION ${TARNWELL_SYSTEMD_UNITDIR}/asterisk.service.d)
install(FILES ${CMAKE_SOURCE_DIR}/dist/tosser/crashmail.prefs ${CMAKE_SOURCE_DIR}/examples/setup/cover.tpl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwell)

# The service, the hooks and the dialplan name the programs where this installation
# puts them, and the configuration's files name each other there, so they are written
# when installing, with that installation's prefix (a package's is /usr), each straight
# to its place: two installations at the same moment share no file.
install(CODE "
  set(TARNWELL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(TARNWELL_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/tarnwell\")
  function(tarnwell_configure source folder name)
    if(NOT IS_ABSOLUTE \"\${folder}\")
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endif()
    set(target \"\$ENV{DESTDIR}\${folder}/\${name}\")
    message(STATUS \"Installing: \${target}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/dist/\${source}\" \"\${target}\" @ONLY \${ARGN})
  endfunction()
  tarnwell_configure(systemd/tarnwell.service.in \"${TARNWELL_SYSTEMD_UNITDIR}\" tarnwell.service)
  tarnwell_configure(asterisk/extensions-tarnwell.conf.in
                     \"${CMAKE_INSTALL_DATADIR}/tarnwell/asterisk\" extensions-tarnwell.conf)
  tarnwell_configure(config/defaults.cfg.in \"${CMAKE_INSTALL_DATADIR}/tarnwell\" defaults.cfg)
  tarnwell_configure(config/TARNWELL.CFG.in \"${CMAKE_INSTALL_DATADIR}/tarnwell\" TARNWELL.CFG.template)
  foreach(hook mgetty-new-fax hylafax-faxrcvd)
    tarnwell_configure(hooks/\${hook}.in \"${CMAKE_INSTALL_LIBEXECDIR}/tarnwell\" \${hook}
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
  endforeach()
")
