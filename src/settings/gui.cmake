# The settings dialogs (Qt Widgets). Other settings dialogs join this target with
# target_sources from their own fragment.
if(NOT TARGET orvane_settings_gui)
  add_library(orvane_settings_gui STATIC)
  add_library(orvane::settings_gui ALIAS orvane_settings_gui)
  target_include_directories(orvane_settings_gui PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvane_settings_gui PUBLIC orvane::platform_gui PRIVATE orvane::warnings)
endif()
target_sources(orvane_settings_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/new_surface_dlg.h
  ${CMAKE_CURRENT_LIST_DIR}/new_surface_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syntax_dlg.h)
