# Checks which way includes run: each folder may include only the folders its row names. Quoted
# includes are resolved as the compiler would (the file's own folder, then the include roots) and
# the folder of the file found must be allowed for the including file's folder.
#   cmake -DROOT=<source tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

# Including folder (the longest matching prefix wins) = the folders it may include from.
set(platform component/platform)
set(instance component/instance,${platform})
set(parameters component/parameters,${instance})
# The engine's rooms, bottom up: text beneath everything; the solver knows only itself; the
# scenario and the client of the exports stand on it side by side, the run on both, the checks of
# the elements' texts and the model descriptions on the run. The program trelvo-sim (host/): its
# outputs on the run, its commands on everything of the engine, main on the commands. The engine
# never includes the program, the FMUs, the Python module or the page. The FMUs: the glue of each
# version over the model interface of common/; the element's model on the engine's client and the
# FMU's variable table, the network's on the run; the generator writes the element's description.
set(text engine/text)
set(solver engine/solver)
set(scenario engine/scenario,${solver},${text})
set(element engine/element)
set(run engine/run,${scenario},${element})
set(check engine/check,${run})
set(description engine/description,${run})
set(output host/output,${run})
set(commands host/commands,${output},${check},${description})
set(rows
  "component/platform/=include,${platform}"
  "component/instance/=include,${instance}"
  "component/parameters/=include,${parameters}"
  "component/force_model/=include,component/force_model,${parameters}"
  "component/outputs/=include,component/outputs,${parameters}"
  "component/host_interface/=include,component"
  "component/inspect/=include,component"
  "include/=include"
  "engine/text/=${text}"
  "engine/solver/=${solver}"
  "engine/scenario/=${scenario}"
  "engine/element/=include,${element}"
  "engine/run/=include,${run}"
  "engine/check/=include,${check}"
  "engine/description/=include,${description}"
  "host/=host/commands"
  "host/output/=include,${output}"
  "host/commands/=include,${commands}"
  "fmi/common/=fmi/common"
  "fmi/fmi3/=fmi/fmi3,fmi/common"
  "fmi/fmi2/=fmi/fmi2,fmi/common"
  "fmi/element/=include,fmi/element,fmi/common,${element},${text},engine/description"
  "fmi/network/=include,fmi/network,fmi/common,${run}"
  "fmi/generator/=include,${description}"
  "bench/=include,bench,engine"
  "python/=include,engine"
  "fuzz/=include,fuzz"
  "web/=include,engine,web"
  "tests/web/=include,web/compat,tests"
  "tests/host/=include,engine,host,tests/host,tests/support"
  "tests/fmi/=include,component,engine,tests"
  "tests/=include,component,tests")
set(search_roots include component engine host fmi web tests/support)

file(GLOB_RECURSE sources RELATIVE ${ROOT}
     ${ROOT}/component/* ${ROOT}/include/* ${ROOT}/engine/* ${ROOT}/host/* ${ROOT}/fmi/* ${ROOT}/bench/*
     ${ROOT}/fuzz/* ${ROOT}/web/* ${ROOT}/tests/* ${ROOT}/python/*)
list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|h|hpp)$")
list(FILTER sources EXCLUDE REGEX "^tests/structure/")
# What a pip install of the package leaves in its own build folder.
list(FILTER sources EXCLUDE REGEX "^python/build/")

set(failures 0)
foreach(source IN LISTS sources)
  # The row of the longest prefix.
  set(allowed "")
  set(best 0)
  foreach(row IN LISTS rows)
    string(FIND "${row}" "=" eq)
    string(SUBSTRING "${row}" 0 ${eq} prefix)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${row}" ${from} -1 targets)
    string(LENGTH "${prefix}" length)
    string(FIND "${source}" "${prefix}" at)
    if(at EQUAL 0 AND length GREATER best)
      set(best ${length})
      string(REPLACE "," ";" allowed "${targets}")
    endif()
  endforeach()
  if(best EQUAL 0)
    continue()
  endif()

  get_filename_component(own_dir ${source} DIRECTORY)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    set(found "")
    foreach(dir IN ITEMS ${own_dir} ${search_roots})
      if(EXISTS ${ROOT}/${dir}/${included})
        file(RELATIVE_PATH found ${ROOT} ${ROOT}/${dir}/${included})
        break()
      endif()
    endforeach()
    if(NOT found)
      message(SEND_ERROR "${source}: \"${included}\" is in none of the include roots")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    set(ok FALSE)
    foreach(target IN LISTS allowed)
      string(FIND "${found}" "${target}/" at)
      if(at EQUAL 0)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      message(SEND_ERROR "${source} includes ${found}: ${source} may include only from ${allowed}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) against the direction of the layers")
endif()
list(LENGTH sources count)
message(STATUS "layers: ${count} files, every include runs the allowed way")
