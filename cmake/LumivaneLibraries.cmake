# The system's libraries: one static archive per folder group, its sources found by one glob
# over its folders, so that adding a file needs no edit here.
#
# Each library links exactly what its code uses: DEPS names our libraries, USES the third-party
# ones named in its headers and PRIVATE_USES those used only in its sources. An executable links
# the one library it needs and gets the rest through these declarations, so a library that uses
# another without declaring it fails to link, and a change relinks only what depends on it.
#
# A library that has no source yet is an INTERFACE target of the same name and dependencies,
# so the libraries above it link the same way before and after it arrives.
#
# REGISTERS marks a library whose objects register something while the program loads (the
# magic-number names of the data-access core, the calibration factories). Nothing calls such an object by
# name, so a linker would leave it out of an executable. The archive of such a library is
# <name>_archive, and <name> is an INTERFACE target that links it as a whole archive: every
# executable that reaches the library, directly or through another one, gets all its objects.
# tests/registrations/ checks that the registrations arrive.
#
# Every library includes headers by their path from the repository root, so the compiler cannot
# tell an include of an undeclared library. The test IncludesFollowDeclaredDependencies does
# (cmake/check_includes.cmake): a file of a library includes only headers of that library or
# of the libraries it reaches through DEPS.
set_property(GLOBAL PROPERTY LMV_LIBRARY_TABLE "")

# Globs the .cpp and .c files under `DIRS`, leaving out those under `EXCLUDE`.
function(lmv_glob_sources out)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(lmv_add_library name)
  cmake_parse_arguments(ARG "REGISTERS" "" "DIRS;EXCLUDE;EXCLUDE_FILES;SOURCES;DEPS;USES;PRIVATE_USES" ${ARGN})
  lmv_glob_sources(sources DIRS ${ARG_DIRS} EXCLUDE ${ARG_EXCLUDE})
  foreach(file IN LISTS ARG_EXCLUDE_FILES)
    list(REMOVE_ITEM sources "${PROJECT_SOURCE_DIR}/${file}")
  endforeach()
  list(APPEND sources ${ARG_SOURCES})
  string(REPLACE ";" "," dirs "${ARG_DIRS}")
  string(REPLACE ";" "," excluded "${ARG_EXCLUDE}")
  string(REPLACE ";" "," deps "${ARG_DEPS}")
  set_property(GLOBAL APPEND PROPERTY LMV_LIBRARY_TABLE "${name}|${dirs}|${excluded}|${deps}")
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_USES})
    return()
  endif()
  set(archive ${name})
  if(ARG_REGISTERS)
    set(archive ${name}_archive)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${archive}>")
  endif()
  add_library(${archive} STATIC ${sources})
  target_include_directories(${archive} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${archive} PUBLIC ${ARG_DEPS} ${ARG_USES} PRIVATE ${ARG_PRIVATE_USES} lmv_flags)
endfunction()

lmv_add_library(lmv_platform DIRS platform
  PRIVATE_USES pugixml::pugixml)
lmv_add_library(lmv_foundation DIRS foundation
  DEPS lmv_platform
  USES Boost::headers
  PRIVATE_USES Boost::regex Boost::stacktrace_backtrace ZLIB::ZLIB pugixml::pugixml
               utf8cpp Threads::Threads ${CMAKE_DL_LIBS})
# Boost.Stacktrace links its backtrace back end instead of being header-only; only
# foundation/diagnostics/stack_trace.cpp includes it.
target_compile_definitions(lmv_foundation PRIVATE BOOST_STACKTRACE_LINK BOOST_STACKTRACE_USE_BACKTRACE)

# Each back end is one library over the calibration libraries, built from its folder under backends/.
set(LMV_KVF_DIRS backends/kvf)
set(LMV_KLO_DIRS backends/klo)
set(LMV_VOXEN_DIRS backends/voxen)

# The data-access core's exception family and log, below every other part of the core.
lmv_add_library(lmv_omra_base DIRS omra/src/omrabase
  DEPS lmv_foundation)
# Registers the magic-number names of the parameter value collections. The maker's texts are
# checked and re-encoded as UTF-8 with utfcpp.
lmv_add_library(lmv_omra REGISTERS DIRS omra
  EXCLUDE omra/src/omrabase
  DEPS lmv_omra_base lmv_foundation lmv_platform
  PRIVATE_USES utf8cpp ${CMAKE_DL_LIBS})
# polynomial_roots.cpp calls LAPACK's DGEEV.
lmv_add_library(lmv_math_base DIRS math-base
  DEPS lmv_foundation
  USES lmv_vigra Boost::headers
  PRIVATE_USES LAPACK::LAPACK)
lmv_add_library(lmv_math_functions DIRS math-functions
  DEPS lmv_math_base lmv_foundation)
# The mass-range helpers build on the polynomial roots of math-base.
# The batch conversions of the transformators run their loops with OpenMP (in a header).
# Registers the transformator factory with the data-access core's registry while the program loads.
lmv_add_library(lmv_calibration REGISTERS DIRS calibration-core
  DEPS lmv_omra lmv_math_functions lmv_math_base lmv_foundation
  USES OpenMP::OpenMP_CXX)
# A square root that may set errno stays a library call and keeps the conversion loops scalar;
# nothing reads errno after a math function. On the archive and on every user, so every copy of
# the inline policies agrees.
target_compile_options(lmv_calibration_archive PUBLIC -fno-math-errno)
target_compile_options(lmv_calibration INTERFACE -fno-math-errno)
# The Calibrator.ami reader: the recalibrations stored beside an analysis, over the calibration
# library.
lmv_add_library(lmv_ami DIRS calibrator-ami-reader
  DEPS lmv_calibration lmv_foundation lmv_platform)
# The back ends register their openers when InitializeProcess calls them, not while the program
# loads, so they are ordinary archives.
# The KVF object factory loads its factory plug-in with dlopen.
lmv_add_library(lmv_kvf DIRS ${LMV_KVF_DIRS} DEPS lmv_omra lmv_calibration
  PRIVATE_USES ${CMAKE_DL_LIBS})
lmv_add_library(lmv_klo DIRS ${LMV_KLO_DIRS} DEPS lmv_kvf lmv_omra lmv_calibration)
lmv_add_library(lmv_voxen DIRS ${LMV_VOXEN_DIRS} DEPS lmv_omra lmv_calibration)
# The conversion program: the conversion engine and the writers of the open formats. app/main.cpp
# is the executable's own entry point; everything else in app/ is the library. It reaches the
# back ends so that their openers are registered in the program.
lmv_add_library(lmv_app DIRS app EXCLUDE_FILES app/main.cpp
  DEPS lmv_kvf lmv_klo lmv_voxen lmv_ami lmv_omra lmv_calibration lmv_foundation lmv_platform
  PRIVATE_USES PkgConfig::CRYPTOPP CLI11::CLI11 PkgConfig::LIBDEFLATE ZLIB::ZLIB)

if(EXISTS "${PROJECT_SOURCE_DIR}/app/main.cpp")
  add_executable(lumivane "${PROJECT_SOURCE_DIR}/app/main.cpp")
  target_link_libraries(lumivane PRIVATE lmv_app lmv_flags)
  # The logging library looks up configuration functions the executable may export.
  set_target_properties(lumivane PROPERTIES ENABLE_EXPORTS ON)
endif()

get_property(LMV_LIBRARY_TABLE GLOBAL PROPERTY LMV_LIBRARY_TABLE)
string(REPLACE ";" "\n" LMV_LIBRARY_TABLE "${LMV_LIBRARY_TABLE}")
file(WRITE "${PROJECT_BINARY_DIR}/lmv_libraries.txt" "${LMV_LIBRARY_TABLE}\n")
