# The Qt Widgets half of the platform layer: dialogs built from templates, the dialog
# data exchange and the application's standard message box.
add_library(orvane_platform_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/data_exchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_units.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp)
add_library(orvane::platform_gui ALIAS orvane_platform_gui)
target_include_directories(orvane_platform_gui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_platform_gui
  PUBLIC Qt6::Widgets orvane::resources
  PRIVATE orvane::warnings)
