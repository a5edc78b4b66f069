# The Debian packages: `make package` configures a Release tree with the
# distribution's hardening flags and runs CPack's DEB generator on it; the
# packaging test (tests/package) does the same from the test tree.
#
#   <KAVEX_PACKAGE_NAME>       the player's package: the program, its desktop
#                              entry, hicolor icons (48, 128, 256 px, scaled
#                              from the skin's icon.png), the AppStream file and
#                              the man page.
#   <KAVEX_PACKAGE_NAME>-dev   the operator's package: kavex-tool,
#                              kavex-demo-server with the demo site and signed
#                              demo loader, the loader SDK header, the demo
#                              loader's source and the script API reference.
#
# Every name, the version, the maintainer and the descriptions come from
# cmake/KavexSettings.cmake; Depends are computed by dpkg-shlibdeps.
include(GNUInstallDirs)

set(KAVEX_PLAYER_PACKAGE ${KAVEX_PACKAGE_NAME})
set(KAVEX_OPERATOR_PACKAGE ${KAVEX_PACKAGE_NAME}-dev)
# Debian keeps games in /usr/games, their manual pages in section 6.
set(KAVEX_GAMES_DIR games)
set(KAVEX_PLAYER_EXEC /usr/${KAVEX_GAMES_DIR}/${KAVEX_PACKAGE_NAME})
# Where the operator's package keeps the demo site (text) and the signed demo
# loader (a machine-dependent file); kavex-demo-server looks for them there,
# relative to its own folder.
set(KAVEX_DEMO_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/${KAVEX_OPERATOR_PACKAGE}/demo)
set(KAVEX_DEMO_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/${KAVEX_OPERATOR_PACKAGE}/demo)

set(KAVEX_PACKAGE_STAGE ${PROJECT_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${KAVEX_PACKAGE_STAGE})

# Words the templates use, derived from the settings.
string(SUBSTRING "${KAVEX_PACKAGE_SUMMARY}" 0 1 summary_first)
string(SUBSTRING "${KAVEX_PACKAGE_SUMMARY}" 1 -1 summary_rest)
string(TOUPPER "${summary_first}" summary_first)
set(KAVEX_PACKAGE_SUMMARY_SENTENCE "${summary_first}${summary_rest}")
string(TIMESTAMP KAVEX_PACKAGE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KAVEX_PACKAGE_YEAR "%Y" UTC)
string(TIMESTAMP KAVEX_PACKAGE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
function(kavex_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
kavex_xml_escape(KAVEX_PACKAGE_DESCRIPTION_XML "${KAVEX_PACKAGE_DESCRIPTION}")
set(KAVEX_METAINFO_URL "")
if(KAVEX_PACKAGE_HOMEPAGE)
  kavex_xml_escape(homepage_xml "${KAVEX_PACKAGE_HOMEPAGE}")
  set(KAVEX_METAINFO_URL "  <url type=\"homepage\">${homepage_xml}</url>\n")
endif()
if(NOT KAVEX_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "KAVEX_APP_ID must be a reverse-DNS name such as com.example.game: ${KAVEX_APP_ID}")
endif()
if(NOT KAVEX_PACKAGE_NAME MATCHES "^[a-z0-9][a-z0-9+.-]+$")
  message(FATAL_ERROR "KAVEX_PACKAGE_NAME must be a Debian package name (lower case): ${KAVEX_PACKAGE_NAME}")
endif()
if(NOT KAVEX_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "KAVEX_PACKAGE_MAINTAINER must read \"Name <address>\": ${KAVEX_PACKAGE_MAINTAINER}")
endif()

# Word-wraps a paragraph for a Debian long description (lines up to 72).
function(kavex_wrap out text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${text}")
  set(result "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER 72)
      string(APPEND result "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND result "${line}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(desktop_file ${KAVEX_PACKAGE_STAGE}/${KAVEX_APP_ID}.desktop)
set(metainfo_file ${KAVEX_PACKAGE_STAGE}/${KAVEX_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop-entry.in ${desktop_file} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${metainfo_file} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${KAVEX_PACKAGE_STAGE}/copyright @ONLY)
foreach(PACKAGE ${KAVEX_PLAYER_PACKAGE} ${KAVEX_OPERATOR_PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${KAVEX_PACKAGE_STAGE}/${PACKAGE}.changelog @ONLY)
endforeach()

# Man pages and changelogs are installed compressed, without time stamps in
# the gzip header, as Debian's policy asks.
set(KAVEX_PACKAGE_GZIPPED)
function(kavex_gzip_file source target)
  add_custom_command(OUTPUT ${target}
    COMMAND gzip -9 -n -c ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
  set(KAVEX_PACKAGE_GZIPPED ${KAVEX_PACKAGE_GZIPPED} ${target} PARENT_SCOPE)
endfunction()
set(man_player ${KAVEX_PACKAGE_STAGE}/${KAVEX_PACKAGE_NAME}.6)
configure_file(${PROJECT_SOURCE_DIR}/packaging/program.6.in ${man_player} @ONLY)
kavex_gzip_file(${man_player} ${man_player}.gz)
foreach(page kavex-tool kavex-demo-server)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.1.in ${KAVEX_PACKAGE_STAGE}/${page}.1 @ONLY)
  kavex_gzip_file(${KAVEX_PACKAGE_STAGE}/${page}.1 ${KAVEX_PACKAGE_STAGE}/${page}.1.gz)
endforeach()
foreach(PACKAGE ${KAVEX_PLAYER_PACKAGE} ${KAVEX_OPERATOR_PACKAGE})
  kavex_gzip_file(${KAVEX_PACKAGE_STAGE}/${PACKAGE}.changelog ${KAVEX_PACKAGE_STAGE}/${PACKAGE}.changelog.gz)
endforeach()

# The hicolor icons, scaled from the skin's square icon.
set(KAVEX_ICON_SOURCE ${PROJECT_SOURCE_DIR}/resources/icon.png)
foreach(size 48 128 256)
  set(icon ${KAVEX_PACKAGE_STAGE}/icons/${size}x${size}/${KAVEX_APP_ID}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVEX_PACKAGE_STAGE}/icons/${size}x${size}
    COMMAND kavex-skin --scale ${KAVEX_ICON_SOURCE} ${size} ${icon}
    DEPENDS kavex-skin ${KAVEX_ICON_SOURCE}
    VERBATIM)
  list(APPEND KAVEX_PACKAGE_GZIPPED ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT player)
endforeach()
add_custom_target(kavex_package_files ALL DEPENDS ${KAVEX_PACKAGE_GZIPPED})

# Installs a program under `name`, stripped (the packages carry no symbols;
# the test tree's programs keep theirs).
function(kavex_install_program target folder name component)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${folder} RENAME ${name} COMPONENT ${component})
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                  --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/${name}\"
                  RESULT_VARIABLE result)
                if(NOT result EQUAL 0)
                  message(FATAL_ERROR \"strip ${name} failed\")
                endif()"
          COMPONENT ${component})
endfunction()

# The player's package.
kavex_install_program(kavex ${KAVEX_GAMES_DIR} ${KAVEX_PACKAGE_NAME} player)
install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT player)
install(FILES ${metainfo_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT player)
install(FILES ${man_player}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT player)
install(FILES ${KAVEX_PACKAGE_STAGE}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KAVEX_PLAYER_PACKAGE}
        COMPONENT player)
install(FILES ${KAVEX_PACKAGE_STAGE}/${KAVEX_PLAYER_PACKAGE}.changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KAVEX_PLAYER_PACKAGE} RENAME changelog.gz COMPONENT player)

# The operator's package.
kavex_install_program(kavex-tool ${CMAKE_INSTALL_BINDIR} kavex-tool operator)
kavex_install_program(kavex-demo-server ${CMAKE_INSTALL_BINDIR} kavex-demo-server operator)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kavex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT operator)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/site DESTINATION ${KAVEX_DEMO_SHARE_DIR} COMPONENT operator)
# The signed loader keeps its symbols: stripping it would break its signature.
install(FILES ${PROJECT_BINARY_DIR}/demo/loader/kavex3d.lod DESTINATION ${KAVEX_DEMO_LIB_DIR}
        COMPONENT operator)
install(FILES ${PROJECT_SOURCE_DIR}/demo/loader/DemoLoader.c
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KAVEX_OPERATOR_PACKAGE}/examples COMPONENT operator)
install(FILES ${PROJECT_SOURCE_DIR}/docs/script-api.md ${PROJECT_SOURCE_DIR}/docs/shipping.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KAVEX_OPERATOR_PACKAGE} COMPONENT operator)
install(FILES ${KAVEX_PACKAGE_STAGE}/kavex-tool.1.gz ${KAVEX_PACKAGE_STAGE}/kavex-demo-server.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT operator)
install(FILES ${KAVEX_PACKAGE_STAGE}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KAVEX_OPERATOR_PACKAGE}
        COMPONENT operator)
install(FILES ${KAVEX_PACKAGE_STAGE}/${KAVEX_OPERATOR_PACKAGE}.changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KAVEX_OPERATOR_PACKAGE} RENAME changelog.gz COMPONENT operator)

# CPack: one Debian package per component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KAVEX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${KAVEX_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR ${KAVEX_PUBLISHER_NAME})
set(CPACK_PACKAGE_CONTACT ${KAVEX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL player operator)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KAVEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_VERSION ${KAVEX_PACKAGE_VERSION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KAVEX_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KAVEX_PACKAGE_HOMEPAGE})
endif()
set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME ${KAVEX_PLAYER_PACKAGE})
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION games)
kavex_wrap(player_long "${KAVEX_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENT_PLAYER_DESCRIPTION "${KAVEX_PACKAGE_SUMMARY}\n${player_long}")
set(CPACK_DEBIAN_OPERATOR_PACKAGE_NAME ${KAVEX_OPERATOR_PACKAGE})
set(CPACK_DEBIAN_OPERATOR_PACKAGE_SECTION devel)
# The demo site serves the player's program as its release.
set(CPACK_DEBIAN_OPERATOR_PACKAGE_RECOMMENDS ${KAVEX_PLAYER_PACKAGE})
string(CONCAT operator_text
  "Tools for the operator who ships ${KAVEX_APP_DISPLAY_NAME}: kavex-tool computes the program's digests, packs "
  "compressed blocks, resource archives and preload packs, signs and verifies game loaders and packs a skin and "
  "scripts into a built program; kavex-demo-server runs the demo operator site on loopback. With the game "
  "loader's C header, the demo loader's source and the launcher script reference.")
kavex_wrap(operator_long "${operator_text}")
set(CPACK_COMPONENT_OPERATOR_DESCRIPTION "operator tools and SDK for ${KAVEX_PACKAGE_NAME}\n${operator_long}")
if(TARGET kavex-webkit)
  set(KAVEX_WEBKIT_MODULE_PATH ${PROJECT_BINARY_DIR}/src/kavex-webkit.so)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/KavexCPackProject.cmake.in ${PROJECT_BINARY_DIR}/KavexCPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/KavexCPackProject.cmake)
include(CPack)
