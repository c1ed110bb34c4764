# orvane-render: the command-line renderer. Qt Gui and Svg through orvane_view; never
# Qt Widgets. Needs the Qt parts and the store commands (not built without Qt).
if(NOT TARGET orvane_view OR NOT TARGET orvane_cli_store)
  return()
endif()
add_executable(orvane-render
  ${CMAKE_CURRENT_LIST_DIR}/render_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_options.h
  ${CMAKE_CURRENT_LIST_DIR}/render_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_job.h
  ${CMAKE_CURRENT_LIST_DIR}/render_job.cpp)
target_include_directories(orvane-render PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane-render PRIVATE
  orvane_cli_store orvane::view orvane::settings orvane::platform orvane::warnings)
install(TARGETS orvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
