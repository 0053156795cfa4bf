# Unpacks an FMU archive into a fresh folder, as an importer does before it loads a binary, and
# checks that it holds the files it should.
#   cmake -DARCHIVE=<file.fmu> -DINTO=<folder> -DINSIDE=<path|path|...> -P unpack.cmake
file(REMOVE_RECURSE ${INTO})
file(MAKE_DIRECTORY ${INTO})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${INTO})
string(REPLACE "|" ";" inside "modelDescription.xml|${INSIDE}")
foreach(path IN LISTS inside)
  if(NOT EXISTS ${INTO}/${path})
    message(FATAL_ERROR "${ARCHIVE} holds no ${path}")
  endif()
endforeach()
