# Installation:  cmake --install <build dir> --prefix <prefix>
#   <prefix>/bin                            tarnwell, tarnwell-dump
#   <prefix>/share/man/man1                 tarnwell.1, tarnwell-dump.1
#   <prefix>/share/doc/tarnwell/examples    the example set-up, ready to copy and run
include(GNUInstallDirs)

install(TARGETS tarnwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tarnwell-dump)
  install(TARGETS tarnwell-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/docs/tarnwell.1 ${CMAKE_SOURCE_DIR}/docs/tarnwell-dump.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/setup/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
