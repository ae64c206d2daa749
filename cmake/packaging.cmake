# What `cmake --install` puts where, and CPack's two archives:
#   native build:        zorvik in bin/, zorvik.1 in share/man/man1/; a .deb
#   Windows cross build: zorvik.exe and README.txt at the top of a .zip
# scripts/package builds both.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME zorvik)
set(CPACK_PACKAGE_VENDOR "The Zorvik developers")
set(CPACK_PACKAGE_CONTACT "The Zorvik developers <zorvik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "counts the lines of a text file that contain a word")
set(CPACK_PACKAGE_DESCRIPTION [[zorvik FILE WORD reads FILE line by line, shows on the terminal which
line it is processing, and reports how many lines contain WORD: exact
bytes, case-sensitive, the first 255 characters of each line.]])
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS zorvik RUNTIME DESTINATION .)
  # Windows users read it in Notepad: CRLF line ends, the version filled in.
  configure_file(doc/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64)
else()
  install(TARGETS zorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/zorvik.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends comes from dpkg-shlibdeps (package dpkg-dev) over the binary.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
