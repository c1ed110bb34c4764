# The settings store on SQLite and the .reg importer and exporter (platform/reg_store.h).
if(NOT TARGET orvane_platform)
  add_library(orvane_platform STATIC)
  add_library(orvane::platform ALIAS orvane_platform)
  target_include_directories(orvane_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvane_platform PRIVATE orvane::warnings)
endif()
# No Qt here: the command-line tools use the store too.
target_sources(orvane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reg_store.h
  ${CMAKE_CURRENT_LIST_DIR}/reg_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg_import.h
  ${CMAKE_CURRENT_LIST_DIR}/reg_import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg_export.h
  ${CMAKE_CURRENT_LIST_DIR}/reg_export.cpp)
target_link_libraries(orvane_platform PRIVATE SQLite::SQLite3)
