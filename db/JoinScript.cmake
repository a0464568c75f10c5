# Joins the schema files of the subsystems into the one database script.
#   cmake -DOUT=<file> -DDIR=<db folder> -P JoinScript.cmake
# The files are named NN_<subsystem>.sql and joined in the order of NN.
file(GLOB parts "${DIR}/[0-9][0-9]_*.sql")
list(SORT parts)
set(text "-- The clinic database script, joined from db/NN_*.sql. Do not edit.\n")
foreach(p ${parts})
  get_filename_component(n "${p}" NAME)
  file(READ "${p}" body)
  string(APPEND text "\n-- ---- ${n}\n${body}")
  if(NOT body MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${text}")
