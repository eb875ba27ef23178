# Installation: the programs in bin/, the kit in share/qd/kit (where qdsetup
# looks for it beside bin/), the manual pages in share/man/man1; a Debian
# package from the same rules (cpack -G DEB). What is installed is the
# plain build of each program (qd_add_program), never its test variant.
include(GNUInstallDirs)

get_property(QD_PROGRAMS GLOBAL PROPERTY QD_PROGRAMS)
install(TARGETS ${QD_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program ${QD_PROGRAMS})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(DIRECTORY ${CMAKE_BINARY_DIR}/kit/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qd/kit)
# Sample documents for qdsetup --demo.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo-docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qd/demo-docs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/multi-workstation.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

set(CPACK_PACKAGE_NAME qd-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qd maintainers <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administrator utility and word-list sorter for a full-text index list")
set(CPACK_PACKAGE_DESCRIPTION
    "qdutil administers a full-text index list on a full-screen display; qdlist sorts its word file; qdsetup lays out an installation from the kit.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
# Library dependencies (ncurses) taken from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
