# Helpers that keep each subsystem folder's CMakeLists.txt short.

# pendrova_library(<target> [DEPS <libs>...] [EXCLUDE <file names>...] [ONLY <file names>...])
# Builds a static library from the .cpp/.h/.qrc files of the current folder.
function(pendrova_library name)
  cmake_parse_arguments(P "" "" "DEPS;EXCLUDE;ONLY" ${ARGN})
  if(P_ONLY)
    set(srcs)
    foreach(f IN LISTS P_ONLY)
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(f IN LISTS P_EXCLUDE)
      list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  endif()
  set(existing)
  foreach(f IN LISTS srcs)
    if(EXISTS ${f})
      list(APPEND existing ${f})
    endif()
  endforeach()
  list(FILTER existing INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT existing)
    # Nothing to compile yet: an interface target keeps dependants linkable.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${P_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${P_DEPS})
endfunction()

# pendrova_tests(<folder> DEPS <libs>...)
# One GoogleTest executable per subsystem folder, from tests/<folder>/*.cpp.
function(pendrova_tests folder)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${folder})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${P_DEPS} pendrova_testmain)
  target_compile_definitions(${exe} PRIVATE
    PENDROVA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    PENDROVA_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data"
    PENDROVA_BIN_DIR="${PROJECT_BINARY_DIR}/bin")
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${folder}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software" TIMEOUT 300)
endfunction()
