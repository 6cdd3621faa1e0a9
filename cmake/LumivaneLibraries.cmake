# The system's libraries. Each library is one folder group; its sources are found by glob so
# that adding a file needs no edit here. A library that has no source yet is an INTERFACE
# target, so the libraries above it link the same way before and after it arrives.
#
# Libraries are OBJECT libraries and every executable links all of them directly (lmv_link_system):
# back ends, calibration factories and name tables register themselves from static initialisers,
# and an object that nothing references would otherwise be dropped from a static archive.

set(LMV_SYSTEM_LIBRARIES "" CACHE INTERNAL "")

function(lmv_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} OBJECT ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC lmv_thirdparty ${ARG_DEPS} PRIVATE lmv_flags)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE lmv_thirdparty ${ARG_DEPS})
  endif()
  set(LMV_SYSTEM_LIBRARIES ${LMV_SYSTEM_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

lmv_add_library(lmv_platform DIRS platform)
lmv_add_library(lmv_foundation DIRS foundation DEPS lmv_platform)
lmv_add_library(lmv_omra DIRS
  omra/src/omrabase omra/src/omradef omra/src/omrageneric omra/src/omrahelper omra/src/omracompression
  omra/src/omracontainer omra/src/include
  DEPS lmv_foundation)
lmv_add_library(lmv_math_base DIRS math-base DEPS lmv_foundation)
lmv_add_library(lmv_math_functions DIRS math-functions DEPS lmv_math_base)
lmv_add_library(lmv_calibration DIRS calibration-core calibrator-ami-reader
  DEPS lmv_omra lmv_math_functions)
lmv_add_library(lmv_kvf DIRS omra/src/omrakvf omra/src/kvflib omra/src/omraobjectfactoryfactory
  DEPS lmv_calibration)
lmv_add_library(lmv_klo DIRS omra/src/omraklo vels DEPS lmv_calibration)
lmv_add_library(lmv_voxen DIRS omra/src/omravoxen omra/src/omraxml omra/src/voxenio
  DEPS lmv_calibration)
# app/main.cpp is the executable's own entry point; everything else in app/ is the library.
file(GLOB_RECURSE LMV_APP_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/app/*.cpp")
list(REMOVE_ITEM LMV_APP_SOURCES "${PROJECT_SOURCE_DIR}/app/main.cpp")
if(LMV_APP_SOURCES)
  add_library(lmv_app OBJECT ${LMV_APP_SOURCES})
  target_include_directories(lmv_app PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(lmv_app PUBLIC lmv_kvf lmv_klo lmv_voxen PRIVATE lmv_flags)
  set(LMV_SYSTEM_LIBRARIES ${LMV_SYSTEM_LIBRARIES} lmv_app CACHE INTERNAL "")
endif()

# Links every library of the system into an executable (see above).
function(lmv_link_system target)
  target_link_libraries(${target} PRIVATE ${LMV_SYSTEM_LIBRARIES} lmv_flags)
endfunction()

if(EXISTS "${PROJECT_SOURCE_DIR}/app/main.cpp")
  add_executable(lumivane "${PROJECT_SOURCE_DIR}/app/main.cpp")
  lmv_link_system(lumivane)
  # The logging library looks up configuration functions the executable may export.
  set_target_properties(lumivane PROPERTIES ENABLE_EXPORTS ON)
endif()
