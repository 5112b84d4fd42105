# The Debian package, built by CPack from what `cmake --install` installs:
#   cmake --workflow --preset package
# builds build-package/kestrel_<version>_<arch>.deb and tests it.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kestrel developers")
set(CPACK_PACKAGE_CONTACT "kestrel developers <kestrel@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "builds the input deck of a stellar abundance analysis")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kestrel leads the user through a fixed console dialogue (star name,
microturbulence velocities, PROF, AVER and CURV sections, then the measured
lines as wavelength, equivalent width and species code), looks every line up
in a line catalogue split into nine wavelength-band files and writes the
input deck of a line-analysis program in exact fixed columns. Typed lines are
saved so that a later run can replay them, and a model atmosphere is copied
into the deck before its closing control cards.
.
Answers can be typed or scripted; every failure ends the run with a numbered
report, explained in kestrel(1). kestrel-check tells in advance what would
stop a run in a directory (missing files, an existing deck, unreadable
catalogue records, partial saved lines) and why a line is not found.
kestrel-catalogue makes the nine band files from the line lists people hold
(VALD extracts, MOOG and Turbospectrum lists, tables, catalogue records),
with every conversion stated and the result checked.
Sample catalogue, model and answers are in /usr/share/doc/kestrel/examples.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kestrel_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the C library, found by dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

# The package's own test: it unpacks the .deb, checks the sample directory
# with the installed kestrel-check and runs the sample dialogue with the
# installed kestrel. It is skipped until cpack has built the .deb.
option(KESTREL_PACKAGE_TEST "Test the Debian package built in this tree" OFF)
if(KESTREL_PACKAGE_TEST)
  enable_testing()
  add_test(NAME installed_package
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/test-deb ${PROJECT_BINARY_DIR})
  set_tests_properties(installed_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
