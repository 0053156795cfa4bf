# Unpacks both FMU archives into fresh folders, as an importer does before it loads a binary.
#   cmake -DUNPACKED=<folder> -DFMI3=<trelvo1.fmu> -DFMI2=<trelvo1-fmi2.fmu> -P unpack.cmake
foreach(version fmi3 fmi2)
  string(TOUPPER ${version} key)
  set(target ${UNPACKED}/${version})
  file(REMOVE_RECURSE ${target})
  file(MAKE_DIRECTORY ${target})
  file(ARCHIVE_EXTRACT INPUT ${${key}} DESTINATION ${target})
  if(NOT EXISTS ${target}/modelDescription.xml)
    message(FATAL_ERROR "${${key}} holds no modelDescription.xml")
  endif()
endforeach()
