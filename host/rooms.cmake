# The rooms of the reference host, one folder each under src/, as static libraries; includes name
# the room ("solver/integrator.h"), and tests/structure/check_layers.cmake keeps them running one
# way: solver <- scenario, element <- run <- output <- commands, and text beneath them all; check
# (the verdict on parameter texts) stands beside the run, on the scenario, the client and the
# component's inspection interface.
#
# The first room, the one client of the five exports (src/element), stands on the standard
# library and the component's public headers alone: the host and the element FMU both link it,
# and without the host the FMUs' build brings it in by itself. No room links the global memory,
# which each program and FMU links its own way.
include_guard(GLOBAL)

# trelvo_sim_room(<target> <room>...): the sources of those folders as one library.
function(trelvo_sim_room target)
  set(sources "")
  foreach(room IN LISTS ARGN)
    file(GLOB room_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/src/${room}/*.cpp)
    list(APPEND sources ${room_sources})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/host/src
                                              ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(${target} PRIVATE ${TRELVO_WARNINGS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

trelvo_sim_room(trelvo_sim_element element)
