# The EGM96 geoid grid ":/resources/egm96/WW15MGH.DAC" of the loading library, converted at
# build time from PROJ's grid (Debian package proj-data). Included by loading/CMakeLists.txt
# after the library target exists.
set(PENDROVA_EGM96_GTX /usr/share/proj/egm96_15.gtx CACHE FILEPATH "PROJ's EGM96 15-minute grid (egm96_15.gtx)")

add_executable(pendrova_egm96_from_gtx ${CMAKE_CURRENT_LIST_DIR}/egm96_from_gtx.cpp)
set_target_properties(pendrova_egm96_from_gtx PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(EGM96_DIR ${CMAKE_CURRENT_BINARY_DIR}/egm96)
add_custom_command(
  OUTPUT ${EGM96_DIR}/WW15MGH.DAC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${EGM96_DIR}
  COMMAND pendrova_egm96_from_gtx ${PENDROVA_EGM96_GTX} ${EGM96_DIR}/WW15MGH.DAC
  DEPENDS pendrova_egm96_from_gtx ${PENDROVA_EGM96_GTX}
  COMMENT "Converting the EGM96 geoid grid"
  VERBATIM)

file(CONFIGURE OUTPUT ${EGM96_DIR}/egm96.qrc CONTENT
"<RCC>
  <qresource prefix=\"/resources/egm96\">
    <file>WW15MGH.DAC</file>
  </qresource>
</RCC>
")
# Stored uncompressed: the grid is read once and rcc's compression gains little on it.
qt5_add_resources(EGM96_RCC_SRC ${EGM96_DIR}/egm96.qrc OPTIONS -no-compress)
set_source_files_properties(${EGM96_RCC_SRC} PROPERTIES SKIP_AUTOGEN ON)
target_sources(loading PRIVATE ${EGM96_RCC_SRC})
