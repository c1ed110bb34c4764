# Temporary file names (the folder private to the process, see platform/temp_name.h).
if(NOT TARGET orvane_platform)
  add_library(orvane_platform STATIC)
  add_library(orvane::platform ALIAS orvane_platform)
  target_include_directories(orvane_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvane_platform PRIVATE orvane::warnings)
endif()
# No Qt in orvane_platform: the settings store and the command-line tools use it.
target_sources(orvane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/temp_name.h
  ${CMAKE_CURRENT_LIST_DIR}/temp_name.cpp)
