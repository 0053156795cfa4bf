# Writes OUTPUT, a header that names the commit of the source tree SOURCE (TRELVO_COMMIT: its
# short hash, with "+changes" when tracked files differ from it; "unknown" outside a git
# checkout), and rewrites it only when that changes, so that a build recompiles only then.
#   cmake -DSOURCE=<tree> -DOUTPUT=<header> -P TrelvoCommit.cmake
set(commit unknown)
find_program(git git)
if(git)
  execute_process(COMMAND ${git} -C ${SOURCE} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND hash)
    set(commit ${hash})
    execute_process(COMMAND ${git} -C ${SOURCE} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
      string(APPEND commit "+changes")
    endif()
  endif()
endif()
set(text "// Written by the build: the commit the program was built from.\n#pragma once\n#define TRELVO_COMMIT \"${commit}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
