# The registry functions, PlotParameters, the surface library and the first-run seeding.
if(NOT TARGET orvane_settings)
  add_library(orvane_settings STATIC)
  add_library(orvane::settings ALIAS orvane_settings)
  target_include_directories(orvane_settings PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvane_settings PRIVATE orvane::warnings)
endif()
# No Qt here: the surface library is used without a window (tests, command-line tools).
target_sources(orvane_settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/registry.h
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plot_parameters.h
  ${CMAKE_CURRENT_LIST_DIR}/plot_parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_library.h
  ${CMAKE_CURRENT_LIST_DIR}/surface_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/first_run.h
  ${CMAKE_CURRENT_LIST_DIR}/first_run.cpp)
target_link_libraries(orvane_settings PUBLIC orvane::platform)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/first_run.cpp PROPERTIES
  COMPILE_DEFINITIONS "ORVANE_INSTALLED_DATA_DIR=\"${ORVANE_INSTALLED_DATA_DIR}\"")
