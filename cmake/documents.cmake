# The files installed beside the program: the sample files, the copyright
# notice, the changelog and the README, in the package's documentation directory
# (share/doc/kestrel). The manual page has its own directory, man/.

# Whatever the examples directory holds is installed, as plain files, but
# for its build rules.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN CMakeLists.txt EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog in Debian's format, compressed like the manual page.
find_program(KESTREL_GZIP gzip REQUIRED)
set(kestrel_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${kestrel_changelog} ${PROJECT_BINARY_DIR}/changelog
  COMMAND ${KESTREL_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${kestrel_changelog}
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The README, compressed the same way: kestrel --help tells where it is.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/README.md.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/README.md
  COMMAND ${KESTREL_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/README.md
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Compressing the README"
  VERBATIM)
add_custom_target(readme ALL DEPENDS ${PROJECT_BINARY_DIR}/README.md.gz)
install(FILES ${PROJECT_BINARY_DIR}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Its newest entry is the version being built.
file(STRINGS ${kestrel_changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^kestrel \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for kestrel ${PROJECT_VERSION}: ${newest}")
endif()
