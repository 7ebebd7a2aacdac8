# Desktop integration: the icon (drawn as SVG, rendered to the usual PNG
# sizes at build time), the menu entry, the AppStream metadata, the install
# rules and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(ZEMBRIO_ICON_SVG ${CMAKE_SOURCE_DIR}/desktop/zembrio.svg)
set(ZEMBRIO_ICON_SIZES 16 24 32 48 64 128 256)
set(ZEMBRIO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(ZEMBRIO_ICON_PNGS)
foreach(size ${ZEMBRIO_ICON_SIZES})
    set(png ${ZEMBRIO_ICON_DIR}/${size}x${size}/zembrio.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEMBRIO_ICON_DIR}/${size}x${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ZEMBRIO_ICON_SVG}
        DEPENDS ${ZEMBRIO_ICON_SVG}
        COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND ZEMBRIO_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The same PNGs give the windows their icon, from the program's resources.
function(zembrio_add_icon_resource target)
    qt_add_resources(${target} "program_icon" PREFIX "/icons" BASE ${ZEMBRIO_ICON_DIR}
                     FILES ${ZEMBRIO_ICON_PNGS})
endfunction()

# Debian wants the changelog and the manual page compressed, without a time
# stamp in the archive.
set(ZEMBRIO_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/desktop/changelog.gz)
set(ZEMBRIO_MANPAGE_GZ ${CMAKE_BINARY_DIR}/desktop/zembrio.1.gz)
foreach(pair "changelog:${ZEMBRIO_CHANGELOG_GZ}" "zembrio.1:${ZEMBRIO_MANPAGE_GZ}")
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 source)
    list(GET pair 1 output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/desktop
        COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/desktop/${source} > ${output}
        DEPENDS ${CMAKE_SOURCE_DIR}/desktop/${source})
endforeach()
add_custom_target(zembrio_desktop_docs ALL DEPENDS ${ZEMBRIO_CHANGELOG_GZ} ${ZEMBRIO_MANPAGE_GZ})

install(TARGETS zembrio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zembrio-odbc-host RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zembrio)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/zembrio.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/zembrio.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZEMBRIO_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/copyright ${ZEMBRIO_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zembrio)
install(FILES ${ZEMBRIO_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(ZEMBRIO_MAINTAINER "Zembrio developers <maintainers@users.noreply.c-seed-a7c29bf7.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zembrio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZEMBRIO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop SQL scratchpad for Oracle, ODBC and SQLite")
set(CPACK_PACKAGE_DESCRIPTION "Connect with a user ID, a password and a data source, type SQL into a
highlighting editor, run it with Ctrl+Enter and see the rows in a read-only
grid. Made for Oracle, reaches any ODBC data source, and opens an embedded
SQLite database when the data source is left empty.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps. The fonts the windows ask for are
# no library of ours, so they are named here; unixODBC's tools (isql,
# odbcinst) and a driver help to set up data sources.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "unixodbc, odbc-postgresql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
