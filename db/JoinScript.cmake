# Joins the schema files of the subsystems into the one database script.
#   cmake -DOUT=<file> -DDIR=<db folder> [-DGENERATED=<file>|<file>...] -P JoinScript.cmake
# The files are named NN_<subsystem>.sql and joined in the order of their
# names; parts generated at build time join by the same order.
file(GLOB parts "${DIR}/[0-9][0-9]_*.sql")
if(GENERATED)
  string(REPLACE "|" ";" generated "${GENERATED}")
  list(APPEND parts ${generated})
endif()
set(keyed)
foreach(p ${parts})
  get_filename_component(n "${p}" NAME)
  list(APPEND keyed "${n}|${p}")
endforeach()
list(SORT keyed)
# The script is UTF-8 and says so: a client that would otherwise follow its
# locale (latin1 under LANG unset) stores the Chinese texts as they are.
set(text "-- The clinic database script, joined from db/NN_*.sql. Do not edit.\nSET NAMES utf8mb4;\n")
foreach(k ${keyed})
  string(REGEX REPLACE "^[^|]*\\|" "" p "${k}")
  get_filename_component(n "${p}" NAME)
  file(READ "${p}" body)
  string(APPEND text "\n-- ---- ${n}\n${body}")
  if(NOT body MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${text}")
