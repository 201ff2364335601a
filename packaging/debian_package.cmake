# `make deb` (cpack -G DEB): one Debian package of everything `cmake --install` puts in
# place, under /usr. dpkg-shlibdeps finds the libraries the programs link; what they
# load or run without linking it is added by hand.
set(CPACK_PACKAGE_NAME sundrel)
set(CPACK_PACKAGE_VENDOR Zembrak)
set(CPACK_PACKAGE_CONTACT "Zembrak <sundrel@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split files into numbered pieces and join them again")
set(CPACK_PACKAGE_DESCRIPTION
    "Sundrel cuts one file into numbered pieces, by piece count, by piece size or\n\
at every occurrence of a keyword, and joins the pieces back into the file, byte\n\
for byte, from a Qt window (in Simplified Chinese) or the command line\n\
(sundrel-cli).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform plugin that shows the window, Qt's own Chinese texts, the MIME database
# that knows the manifest type, and xdg-open, which opens the folder after a split.
# Outside GNOME-like desktops xdg-utils asks `file` for a file's type, which knows no
# manifest; with File::MimeInfo's `mimetype` it reads the shared MIME database instead,
# so a double-click on a manifest finds this program under any desktop.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, shared-mime-info, xdg-utils, libfile-mimeinfo-perl")
include(CPack)
