# Runs the include check over small trees of its own against the build's real library table, so
# the check is shown to fail where it must and pass where it must.
#   cmake -DCHECKER=<check_includes.cmake> -DLIBRARY_TABLE=<build>/lmv_libraries.txt
#         -DWORK=<scratch folder> -P check_includes_cases.cmake
# Each row: case name | file | header it includes | expected outcome (pass or fail), optionally
# followed by a second file and the header it includes.

cmake_minimum_required(VERSION 3.25)

set(cases
  "core includes a back-end header|omra/src/omrageneric/probe.cpp|backends/kvf/container/kvf_block_io.h|fail"
  "calibration includes the Calibrator.ami reader|calibration-core/src/utilities/probe.cpp|calibrator-ami-reader/src/lib/calibrator_ami_reader.h|fail"
  "KVF back end includes the KLO back end|backends/kvf/frontend/probe.cpp|backends/klo/tarnex/tarnex.h|fail"
  "Voxen back end includes the KLO back end|backends/voxen/frontend/probe.cpp|backends/klo/tarnex/tarnex.h|fail"
  "KLO back end includes the KVF back end it depends on|backends/klo/frontend/probe.cpp|backends/kvf/container/kvf_block_io.h|pass"
  "back end includes a core header|backends/voxen/frontend/probe.cpp|omra/src/omrageneric/factory_registry.h|pass"
  "application includes a back-end header|app/engine/probe.cpp|backends/kvf/frontend/kvf_read_acq_data.h|pass"
  "two layers of a back end include each other|backends/kvf/container/probe.cpp|backends/kvf/factory/f.h|fail|backends/kvf/factory/probe.cpp|backends/kvf/container/c.h"
  "a layer includes the one below it|backends/kvf/factory/probe.cpp|backends/kvf/container/c.h|pass|backends/kvf/frontend/probe.cpp|backends/kvf/factory/f.h")

set(failures 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 header)
  list(GET fields 3 expected)
  set(root "${WORK}/case")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/${file}" "#include \"${header}\"\n")
  list(LENGTH fields fieldCount)
  if(fieldCount GREATER 5)
    list(GET fields 4 secondFile)
    list(GET fields 5 secondHeader)
    file(WRITE "${root}/${secondFile}" "#include \"${secondHeader}\"\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DLIBRARY_TABLE=${LIBRARY_TABLE} -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  if(NOT outcome STREQUAL expected)
    message(SEND_ERROR "${name}: the check gave ${outcome}, expected ${expected}\n${err}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "fail" AND NOT err MATCHES "${file}")
    message(SEND_ERROR "${name}: the failure does not name ${file}\n${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/case")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include-check case(s) wrong")
endif()
