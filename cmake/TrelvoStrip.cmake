# The binaries as they ship: without their debug information, which stays beside the build's copy
# in <binary>.debug, linked from the binary (.gnu_debuglink: the file's name and checksum) so that
# a debugger finds it there. Sanitizer builds keep theirs inline, for the sanitizers' reports.
include_guard(GLOBAL)

# trelvo_ship_stripped(<target>): strips the target's binary after every link.
function(trelvo_ship_stripped target)
  if(TRELVO_SANITIZE)
    return()
  endif()
  set(binary $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${binary}.debug ${binary}
    COMMENT "Stripping ${target}, its debug information beside it" VERBATIM)
endfunction()
