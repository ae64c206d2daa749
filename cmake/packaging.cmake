# What `cmake --install` puts where, and CPack's two archives:
#   native build:        zorvik in bin/, zorvik.1.gz in share/man/man1/,
#                        copyright and changelog.gz in share/doc/zorvik/; a .deb
#                        of them and the lintian overrides, which only the
#                        .deb holds (share/lintian/overrides/zorvik)
#   Windows cross build: zorvik.exe, README.txt and LICENSE.txt at the top of
#                        a .zip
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
  configure_file(LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64)
else()
  install(TARGETS zorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # What the compiler and the C library's start files note of themselves
  # (.comment) goes, after the strip of a package build, as dh_strip does.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zorvik>\"
    COMMAND_ERROR_IS_FATAL ANY)")

  # The manual page and the changelog, compressed as Debian wants them:
  # gzip -9n, with no name or time stamp, so that the bytes depend on the
  # text alone.
  find_program(ZORVIK_GZIP gzip REQUIRED)
  set(zorvik_compressed "")
  foreach(text doc/zorvik.1 doc/changelog)
    get_filename_component(name ${text} NAME)
    set(copy ${PROJECT_BINARY_DIR}/compressed/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${text} ${copy}
      COMMAND ${ZORVIK_GZIP} -9nf ${copy}
      DEPENDS ${PROJECT_SOURCE_DIR}/${text}
      COMMENT "gzip -9n ${text}"
      VERBATIM)
    list(APPEND zorvik_compressed ${copy}.gz)
  endforeach()
  add_custom_target(zorvik_compressed_documents ALL DEPENDS ${zorvik_compressed})
  install(FILES ${PROJECT_BINARY_DIR}/compressed/zorvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The copyright file in Debian's machine-readable format, its licence
  # text taken from LICENSE: each line indented by one blank, an empty line
  # written as " .".
  file(READ LICENSE zorvik_license)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])" zorvik_match "${zorvik_license}")
  if(NOT zorvik_match)
    message(FATAL_ERROR "LICENSE has no line 'Copyright (c) ...' followed by the licence text")
  endif()
  set(zorvik_copyright ${CMAKE_MATCH_1})
  string(REPLACE "\n\n" "\n.\n" zorvik_license_text "${CMAKE_MATCH_2}")
  string(REPLACE "\n" "\n " zorvik_license_text " ${zorvik_license_text}")
  configure_file(doc/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/compressed/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # What lintian cannot see for itself, said with the reason (see the file):
  # for the .deb alone, which lintian checks, through a script that only
  # CPack's staging install runs; `cmake --install` leaves it out.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(zorvik_deb_only_script ${PROJECT_BINARY_DIR}/deb_only_files.cmake)
  file(WRITE ${zorvik_deb_only_script}
    "file(INSTALL \"${PROJECT_SOURCE_DIR}/doc/lintian-overrides\"\n"
    "  DESTINATION \"${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides\"\n"
    "  RENAME zorvik)\n")
  set(CPACK_INSTALL_SCRIPTS ${zorvik_deb_only_script})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends comes from dpkg-shlibdeps (package dpkg-dev) over the binary.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
