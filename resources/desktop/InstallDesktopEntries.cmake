# Run by `cmake --install`: writes the desktop entries for the prefix being
# installed to (not the one the build was configured with), so that Exec=
# starts the program where this very install puts it. DESTDIR is a staging
# root and is not part of the path the entry names.
#
# Set by the caller:
#   FENNROW_DESKTOP_TEMPLATE  the entry with @FENNROW_DESKTOP_EXEC@ to fill in
#   FENNROW_DESKTOP_STAGE     a folder of the build for the filled-in entry
#   FENNROW_BINDIR            where the program's link goes, relative to the prefix or absolute
#   FENNROW_DATADIR           likewise for share/
#   FENNROW_AUTOSTART_DIR     the autostart folder; empty: chosen from the prefix

cmake_minimum_required(VERSION 3.25)

# Absolute path of an install folder given relative to the prefix.
function(fennrow_install_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

fennrow_install_path(program "${FENNROW_BINDIR}/fennrow-screen-capture")
fennrow_install_path(applications "${FENNROW_DATADIR}/applications")

# The Exec= key's quoting: an argument holding a blank or a reserved character
# goes in double quotes, with ", `, $ and \ escaped inside them; the entry's
# own string escaping then doubles every backslash.
if(program MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  set(FENNROW_DESKTOP_EXEC "${program}")
else()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(FENNROW_DESKTOP_EXEC "\"${quoted}\"")
endif()

# Autostart: the system-wide folder for the system prefixes, a folder inside
# the prefix otherwise, so an install into a private prefix writes nothing
# outside it.
if(FENNROW_AUTOSTART_DIR)
  fennrow_install_path(autostart "${FENNROW_AUTOSTART_DIR}")
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$|^/usr/local/?$")
  set(autostart "/etc/xdg/autostart")
else()
  set(autostart "${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart")
endif()

get_filename_component(entry_name "${FENNROW_DESKTOP_TEMPLATE}" NAME)
string(REGEX REPLACE "\\.in$" "" entry_name "${entry_name}")
# One staging folder per destination, so installs to two places at once do
# not hand each other their entries.
string(MD5 stage "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(stage "${FENNROW_DESKTOP_STAGE}/${stage}")
configure_file("${FENNROW_DESKTOP_TEMPLATE}" "${stage}/${entry_name}" @ONLY)

file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${stage}/${entry_name}")
file(INSTALL DESTINATION "${autostart}" TYPE FILE FILES "${stage}/${entry_name}")
