# Installation: the programs in bin/, the kit in share/qd/kit (where qdsetup
# looks for it beside bin/), the manual pages in share/man/man1; a Debian
# package from the same rules (cpack -G DEB).
include(GNUInstallDirs)

set(QD_PROGRAMS)
foreach(program qdutil qdlist qdsetup qdcheck)
  if(TARGET ${program})
    list(APPEND QD_PROGRAMS ${program})
    # --version prints the project's version.
    target_compile_definitions(${program} PRIVATE QD_VERSION="${PROJECT_VERSION}")
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
      install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
endforeach()
install(TARGETS ${QD_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET qd_kit)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/kit/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qd/kit)
endif()
# Sample documents for qdsetup --demo.
if(EXISTS ${PROJECT_SOURCE_DIR}/data/demo-docs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo-docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qd/demo-docs)
endif()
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

# The installation's test installs into a temporary prefix with this cmake
# and compares the versions the programs print.
if(TARGET e2e_tests)
  target_compile_definitions(e2e_tests PRIVATE QD_CMAKE_COMMAND="${CMAKE_COMMAND}" QD_VERSION="${PROJECT_VERSION}")
  add_dependencies(e2e_tests qd_kit)
endif()
