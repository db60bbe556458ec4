# What `make install` puts where, and the Debian package (`make package`) made of the same
# rules: the executable, the man page ovk(1), and the bash, zsh and fish completions.
include(GNUInstallDirs)

# Man pages are installed compressed; -n keeps the file free of names and times.
set(OVK_MAN_PAGE ${CMAKE_BINARY_DIR}/ovk.1.gz)
add_custom_command(
  OUTPUT ${OVK_MAN_PAGE}
  COMMAND sh -c "gzip -9n -c \"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/docs/ovk.1 ${OVK_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/ovk.1
  VERBATIM)
add_custom_target(ovk_man_page ALL DEPENDS ${OVK_MAN_PAGE})

install(TARGETS ovk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${OVK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completions/ovk.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ovk)
# zsh reads the completions of packages (prefix /usr) from vendor-completions and those
# installed locally from site-functions; the folder is chosen when installing, by the prefix
# given then.
install(CODE [[
  set(OVK_ZSH_FOLDER site-functions)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(OVK_ZSH_FOLDER vendor-completions)
  endif()
]])
install(FILES ${CMAKE_SOURCE_DIR}/completions/_ovk
        DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/\${OVK_ZSH_FOLDER}")
install(FILES ${CMAKE_SOURCE_DIR}/completions/ovk.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovk)
set(CPACK_PACKAGE_CONTACT "ovk developers <ovk@orvik.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for machine-learning experiment logs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Console reports, a terminal interface with live charts and a local web viewer for the log
directories that the orvik SDK writes.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# <name>_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The runtime libraries as dpkg-shlibdeps finds them in the executable, so the list follows
# however the build links them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The cloud client loads libcurl.so.4 on its first request (src/client/curl_lazy.cpp), which
# dpkg-shlibdeps cannot see; CPack adds the libraries it finds to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
# `serve --open` and `cloud login` open the browser through xdg-open, when it is there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xdg-utils)
include(CPack)
