# Run at install time: installs the desktop entry with Exec and TryExec naming the installed
# program by its full path, so "Open With" works whatever PATH holds. The install prefix is
# known only now (cmake --install --prefix). Set by the install rule: KEPLA_ENTRY_SOURCE,
# KEPLA_ENTRY_WORK (a folder in the build tree), KEPLA_BINDIR and KEPLA_DATADIR.

if(IS_ABSOLUTE "${KEPLA_BINDIR}")
  set(program "${KEPLA_BINDIR}/kepla-migrator")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KEPLA_BINDIR}/kepla-migrator")
endif()
cmake_path(ABSOLUTE_PATH program NORMALIZE)

# Exec quotes an argument that holds a reserved character, and inside the quotes escapes
# ", `, $ and \ with a backslash; then, as in every string value, each backslash is doubled,
# and a % is doubled as it is not a field code.
set(exec "${program}")
# (The backslash stands last: before a list's separator it would escape it. The semicolon,
# the separator itself, is looked for on its own.)
set(reserved " " "\t" "\n" "\"" "'" ">" "<" "~" "|" "&" "$" "*" "?" "#" "(" ")" "`" "\\")
string(FIND "${program}" ";" at)
if(at EQUAL -1)
  set(quote FALSE)
else()
  set(quote TRUE)
endif()
foreach(character IN LISTS reserved)
  string(FIND "${program}" "${character}" at)
  if(NOT at EQUAL -1)
    set(quote TRUE)
  endif()
endforeach()
if(quote)
  string(REPLACE "\\" "\\\\" exec "${exec}")
  foreach(character "\"" "`" "$")
    string(REPLACE "${character}" "\\${character}" exec "${exec}")
  endforeach()
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" tryExec "${program}")

file(READ "${KEPLA_ENTRY_SOURCE}" entry)
set(plain "Exec=kepla-migrator %f\n")
string(FIND "${entry}" "${plain}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${KEPLA_ENTRY_SOURCE} has no line \"Exec=kepla-migrator %f\"")
endif()
string(REPLACE "${plain}" "Exec=${exec} %f\nTryExec=${tryExec}\n" entry "${entry}")

# One file per destination: installs into two prefixes may run at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(installed "${KEPLA_ENTRY_WORK}/${destination}/kepla-migrator.desktop")
file(WRITE "${installed}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KEPLA_DATADIR}/applications" TYPE FILE FILES "${installed}")
