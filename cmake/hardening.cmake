# Debian's hardening flags, as dpkg-buildflags gives them with every hardening
# feature on (stack protector, fortify, format checks, PIE, relro and bind
# now), for every optimised build; the link flags go to the programs people
# get (qd_platform_plain). The build type keeps its own -g and -O, and the
# path map of dpkg-buildflags (made for a package build's own directory) is
# left out. Without dpkg-buildflags the same flags are taken as Debian 12
# gives them. Sanitizer and fuzz builds keep their tools' own flags.
option(QD_HARDENING "Build with Debian's hardening flags" ON)
set(QD_HARDENING_COMPILE)
set(QD_HARDENING_LINK)
if(QD_HARDENING AND NOT QD_SANITIZE AND NOT QD_FUZZ)
  find_program(QD_DPKG_BUILDFLAGS dpkg-buildflags)
  set(flags)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    set(value)
    if(QD_DPKG_BUILDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${QD_DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT value)
      set(fallback_CPPFLAGS "-Wdate-time -D_FORTIFY_SOURCE=2")
      set(fallback_CXXFLAGS "-fstack-protector-strong -Wformat -Werror=format-security")
      set(fallback_LDFLAGS "-Wl,-z,relro -Wl,-z,now")
      set(value "${fallback_${kind}}")
    endif()
    separate_arguments(value UNIX_COMMAND "${value}")
    list(FILTER value EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=|^-fdebug-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      list(APPEND QD_HARDENING_LINK ${value})
    else()
      list(APPEND QD_HARDENING_COMPILE ${value})
    endif()
  endforeach()
  # Fortify needs the optimiser: a Debug build goes without it.
  foreach(flag ${QD_HARDENING_COMPILE})
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
    else()
      add_compile_options(${flag})
    endif()
  endforeach()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
endif()
