# Installation: the programs in bin/, the kit in share/qd/kit (where qdsetup
# looks for it beside bin/), the manual pages (compressed) in share/man/man1,
# the documents, copyright and changelog in share/doc/qd-tools; a Debian
# package from the same rules (cpack -G DEB). What is installed is the
# plain build of each program (qd_add_program), never its test variant.
#
# Installing builds nothing: `cmake --install` and `cpack` take what the
# target qd_shipped built (the programs, the kit, the manual pages, the
# changelog), so a package from a build with tests does not build every test
# first. scripts/package.sh makes the package from a build without tests.
include(GNUInstallDirs)

set(QD_PACKAGE_NAME qd-tools)
set(QD_PACKAGE_RELEASE 1)
set(QD_PACKAGE_VERSION ${PROJECT_VERSION}-${QD_PACKAGE_RELEASE})
set(QD_PACKAGE_MAINTAINER "qd-tools maintainers <qd-tools@example.org>"
    CACHE STRING "Maintainer of the Debian package, as NAME <ADDRESS>")
set(QD_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QD_PACKAGE_NAME})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

get_property(QD_PROGRAMS GLOBAL PROPERTY QD_PROGRAMS)
set(shipped_files)

# Manual pages, compressed as Debian installs them (gzip -9n: no name or time
# inside, so the same page gives the same bytes).
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(program ${QD_PROGRAMS})
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 > ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${program}.1
    COMMENT "Compressing manual page ${program}.1")
  list(APPEND shipped_files ${page})
endforeach()

# The package's changelog, its version and maintainer from here.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog.Debian > ${changelog}
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  COMMENT "Compressing the package changelog")
list(APPEND shipped_files ${changelog})

# What installing takes; built by the default target too.
add_custom_target(qd_shipped ALL DEPENDS ${shipped_files})
add_dependencies(qd_shipped ${QD_PROGRAMS} qd_kit)

install(TARGETS ${QD_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) drops the compiler's notes as well, as
# Debian's dh_strip does.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program ${QD_PROGRAMS})
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()
foreach(program ${QD_PROGRAMS})
  install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(DIRECTORY ${CMAKE_BINARY_DIR}/kit/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qd/kit)
# Sample documents for qdsetup --demo.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo-docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qd/demo-docs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/multi-workstation.md
              ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
        DESTINATION ${QD_DOCDIR})

# Configuration files under /etc: install each with its rule here and append
# its installed path (/etc/...) to QD_PACKAGE_CONFFILES, which the package
# marks as its conffiles, so an administrator's changes survive an upgrade.
set(QD_PACKAGE_CONFFILES)

# The machine's settings, all commented out: /etc/qd/machine.conf, where the
# programs read it, in the package and under a DESTDIR or the prefix /usr;
# an install into another prefix puts the sample in PREFIX/etc/qd instead of
# touching the host's /etc.
install(CODE "
  set(qd_conf_dir /etc/qd)   # file(INSTALL) puts DESTDIR before it
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(qd_conf_dir \"\${CMAKE_INSTALL_PREFIX}/etc/qd\")
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/data/etc/machine.conf\" DESTINATION \"\${qd_conf_dir}\")")
list(APPEND QD_PACKAGE_CONFFILES /etc/qd/machine.conf)

set(CPACK_PACKAGE_NAME ${QD_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QD_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT "${QD_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administrator utility and word-list sorter for index lists")
set(CPACK_PACKAGE_DESCRIPTION "The maintenance side of a full-text indexing suite written for DOS PCs,
running on Linux over a layer that gives the programs the DOS machine
they were written for. An index list is the directory of qd*.qdx files
in which the suite keeps its index of a collection of text documents.

qdutil administers an index list on an 80x25 full-screen display (in
German); qdlist sorts its word file into a word list; qdsetup lays out an
installation from the kit; qdcheck checks an index list; qdadmin does the
menu operations from a shell. The indexer and search programs of the
suite are not part of this package.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Terminal descriptions beyond ncurses-base's (alacritty, rxvt, ...).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ncurses-term)
set(CPACK_STRIP_FILES ON)
# Library dependencies (ncurses, libsodium) taken from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories as Debian has them (0755), whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(QD_PACKAGE_CONFFILES)
  list(JOIN QD_PACKAGE_CONFFILES "\n" conffiles)
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "${conffiles}\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles)
endif()
include(CPack)
