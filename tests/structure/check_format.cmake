# Fails when a C or C++ source of ours is not as .clang-format lays it out.
#   cmake -DROOT=<source tree> -DCLANG_FORMAT=<program> -P check_format.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE sources ${ROOT}/component/* ${ROOT}/include/* ${ROOT}/host/* ${ROOT}/fmi/*
     ${ROOT}/bench/* ${ROOT}/fuzz/* ${ROOT}/web/* ${ROOT}/tests/* ${ROOT}/python/*)
list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|h|hpp)$")
# What a pip install of the package leaves in its own build folder.
list(FILTER sources EXCLUDE REGEX "/python/build/")
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format would change the files above: run clang-format -i on them")
endif()
list(LENGTH sources count)
message(STATUS "format: ${count} files as .clang-format lays them out")
