# Run by cmake --install: puts the desktop entry in place with the program's
# full installed path in Exec, so that the menu starts it also where its
# bin/ is not on the session's PATH (~/.local/bin, /opt/...). Set before:
# RECORDER_DESKTOP_ENTRY (the entry's source), RECORDER_INSTALL_BINDIR and
# RECORDER_INSTALL_DATADIR (as GNUInstallDirs gives them) and
# RECORDER_DESKTOP_ENTRY_WORK (a folder of the build where the entry is made);
# CMAKE_INSTALL_PREFIX is the prefix the install was given.
if(IS_ABSOLUTE "${RECORDER_INSTALL_BINDIR}")
  set(program "${RECORDER_INSTALL_BINDIR}/quillmark-recorder")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${RECORDER_INSTALL_BINDIR}/quillmark-recorder")
endif()
# Written as desktop entries take an Exec value: '%' starts a field code;
# a path with a blank or a character a shell would read is quoted, with '"',
# '`', '$' and '\' escaped inside the quotes; and the value is a string whose
# own escape doubles each '\'.
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")

file(READ "${RECORDER_DESKTOP_ENTRY}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${exec}" entry "${entry}")
get_filename_component(name "${RECORDER_DESKTOP_ENTRY}" NAME)
set(made "${RECORDER_DESKTOP_ENTRY_WORK}/${name}")
file(WRITE "${made}" "${entry}")
file(INSTALL "${made}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${RECORDER_INSTALL_DATADIR}/applications")
