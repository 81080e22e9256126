# Installing like a desktop program, and the Debian package of it.

include(GNUInstallDirs)

# The version both programs print with --version: the project's.
target_compile_definitions(stavrix_core INTERFACE STAVRIX_VERSION="${PROJECT_VERSION}")
# The day PROJECT_VERSION was released; change the two together, with a new
# first entry in data/changelog of that version and day.
set(STAVRIX_RELEASE_DATE 2026-12-09)

set(STAVRIX_SCREENSHOT_URL "https://tolvane.com/stavrix/screenshots" CACHE STRING
    "Web folder that serves the four docs/*.png screenshots, for the AppStream metainfo")
string(REGEX REPLACE "/+$" "" STAVRIX_SCREENSHOT_URL "${STAVRIX_SCREENSHOT_URL}")
set(STAVRIX_MAINTAINER "Tolvane <support@tolvane.com>" CACHE STRING
    "Maintainer of the Debian package")

install(TARGETS stavrix stavrix-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The program icon as the theme's PNG files, drawn by the program's own code.
add_executable(stavrix-icon-files src/app/icon_files_main.cpp)
target_link_libraries(stavrix-icon-files PRIVATE stavrix_gui)
set(icon_root ${CMAKE_BINARY_DIR}/icons/hicolor)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/icons/stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_root}
  COMMAND stavrix-icon-files ${icon_root}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/icons/stamp
  DEPENDS stavrix-icon-files
  COMMENT "Drawing the program icon")
add_custom_target(stavrix-icons ALL DEPENDS ${CMAKE_BINARY_DIR}/icons/stamp)
install(DIRECTORY ${icon_root}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Menu entry and software-centre description.
set(app_id com.tolvane.stavrix)
install(FILES data/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(data/${app_id}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${app_id}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages, compressed as Debian keeps them.
foreach(page stavrix.1 stavrix-export.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${source} > ${packed}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND packed_pages ${packed})
endforeach()
add_custom_target(stavrix-man-pages ALL DEPENDS ${packed_pages})
install(FILES ${packed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completion for stavrix-export, printed by the program from its own
# table of options, so that it names exactly the options it takes: bash's
# loads it by the command's name, zsh's by the file's.
set(completion_dir ${CMAKE_BINARY_DIR}/completion)
add_custom_command(
  OUTPUT ${completion_dir}/stavrix-export ${completion_dir}/_stavrix-export
  COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}
  COMMAND stavrix-export --shell-completion bash > ${completion_dir}/stavrix-export
  COMMAND stavrix-export --shell-completion zsh > ${completion_dir}/_stavrix-export
  DEPENDS stavrix-export
  COMMENT "Writing the shell completion of stavrix-export"
  VERBATIM)
add_custom_target(stavrix-completion ALL DEPENDS ${completion_dir}/stavrix-export ${completion_dir}/_stavrix-export)
install(FILES ${completion_dir}/stavrix-export DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${completion_dir}/_stavrix-export DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The copyright file in Debian's machine-readable format and the changelog,
# where Debian keeps them for a package that is its own upstream. Both name
# the package, not the project, so not CMAKE_INSTALL_DOCDIR.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/stavrix)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/data/changelog)
# The holder and the licence text come from LICENSE alone: its lines after
# the copyright line, each indented by a space and a blank one written " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^MIT License\n+Copyright \\(c\\) ([^\n]+)\n+(.+)$")
  message(FATAL_ERROR "LICENSE does not begin with \"MIT License\" and its copyright line")
endif()
set(STAVRIX_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
set(STAVRIX_LICENCE_TEXT "${licence_text}")
configure_file(data/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright DESTINATION ${doc_dir})

# The package's version is the project's; the changelog must say so first.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^stavrix \\(([^)]*)\\) " OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/changelog does not begin with version ${PROJECT_VERSION}: ${changelog_top}")
endif()
set(packed_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${packed_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/data/changelog > ${packed_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog
  VERBATIM)
add_custom_target(stavrix-changelog ALL DEPENDS ${packed_changelog})
install(FILES ${packed_changelog} DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stavrix)
set(CPACK_PACKAGE_VENDOR Tolvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "export a MySQL or MariaDB table to a delimited text file")
set(CPACK_PACKAGE_DESCRIPTION
    "Stavrix is a desktop wizard that exports one table of a MySQL or MariaDB
server to a delimited text file: log in, pick a table, pick and order its
fields while a grid previews the first rows, choose the file and the
separator. Rows stream to the file in constant memory and an existing file
is replaced only by a complete new one.

The command stavrix-export runs the same export without a window, for
scripts and scheduled jobs.")
set(CPACK_PACKAGE_CONTACT "${STAVRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STAVRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded while running, so the shared library check cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.75.0)")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
