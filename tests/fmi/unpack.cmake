# Unpacks both FMU archives into fresh folders, as an importer does before it loads a binary, and
# checks that each holds the binaries it should: this build's, and the other platform's when the
# archives were built with it (PEER3 and PEER2 name them inside the archive).
#   cmake -DUNPACKED=<folder> -DFMI3=<trelvo1.fmu> -DFMI2=<trelvo1-fmi2.fmu>
#         -DOWN3=<path> -DOWN2=<path> [-DPEER3=<path> -DPEER2=<path>] -P unpack.cmake
foreach(version fmi3 fmi2)
  string(TOUPPER ${version} key)
  set(target ${UNPACKED}/${version})
  file(REMOVE_RECURSE ${target})
  file(MAKE_DIRECTORY ${target})
  file(ARCHIVE_EXTRACT INPUT ${${key}} DESTINATION ${target})
  string(REPLACE FMI "" number ${key})
  foreach(inside modelDescription.xml ${OWN${number}} ${PEER${number}})
    if(NOT EXISTS ${target}/${inside})
      message(FATAL_ERROR "${${key}} holds no ${inside}")
    endif()
  endforeach()
endforeach()
