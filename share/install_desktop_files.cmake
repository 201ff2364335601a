# Run by `cmake --install` (and by CPack) once the install prefix is known: writes the
# desktop entry and the MIME package with write_desktop_files and installs them, then
# refreshes the desktop's caches when installing onto this system itself.
# Set before: SUNDREL_WRITER (the writer program), SUNDREL_STAGING (a folder of the build
# tree), SUNDREL_BINDIR and SUNDREL_DATADIR (as GNUInstallDirs gives them).

foreach(folder BINDIR DATADIR)
  if(IS_ABSOLUTE "${SUNDREL_${folder}}")
    set(full_${folder} "${SUNDREL_${folder}}")
  else()
    set(full_${folder} "${CMAKE_INSTALL_PREFIX}/${SUNDREL_${folder}}")
  endif()
endforeach()

# The entry names the program alone where every desktop session finds it on PATH.
if(full_BINDIR MATCHES "^(/usr/bin|/usr/local/bin|/bin)/?$")
  set(program sundrel)
else()
  set(program "${full_BINDIR}/sundrel")
endif()

file(MAKE_DIRECTORY "${SUNDREL_STAGING}")
execute_process(COMMAND "${SUNDREL_WRITER}" "${SUNDREL_STAGING}" "${program}"
                RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "write_desktop_files failed")
endif()
file(INSTALL DESTINATION "${full_DATADIR}/applications" TYPE FILE
     FILES "${SUNDREL_STAGING}/sundrel.desktop")
file(INSTALL DESTINATION "${full_DATADIR}/mime/packages" TYPE FILE
     FILES "${SUNDREL_STAGING}/sundrel-qorvani.xml")

# A package or a staged install leaves this to the packaging system's own triggers.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(update_mime update-mime-database)
  find_program(update_desktop update-desktop-database)
  if(update_mime)
    execute_process(COMMAND "${update_mime}" "${full_DATADIR}/mime" OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(update_desktop)
    execute_process(COMMAND "${update_desktop}" -q "${full_DATADIR}/applications"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
