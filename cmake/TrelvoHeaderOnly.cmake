# Debian's header-only libraries for a cross build (mingw-w64, emscripten), whose include path must
# not reach /usr/include, where they sit next to glibc's headers: each library's folder is linked
# into a staged folder of its own.
include_guard(GLOBAL)

# trelvo_header_only(<interface target> <folder>...): each folder under /usr/include ("toml++",
# "eigen3/Eigen") staged under its last name, for the target's users.
function(trelvo_header_only target)
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/staged-include)
  file(MAKE_DIRECTORY ${staged})
  foreach(folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY /usr/include/${folder})
      message(FATAL_ERROR "${target} needs /usr/include/${folder} (scripts/setup installs it)")
    endif()
    get_filename_component(name ${folder} NAME)
    if(NOT EXISTS ${staged}/${name})
      file(CREATE_LINK /usr/include/${folder} ${staged}/${name} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${staged})
endfunction()
