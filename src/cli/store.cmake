# The settings-store commands of the command-line tools (--import-reg, --export-reg,
# --list-surfaces, --show-surface), as a library the tools link.
if(TARGET orvane_settings)
  add_library(orvane_cli_store STATIC
    ${CMAKE_CURRENT_LIST_DIR}/store_commands.h
    ${CMAKE_CURRENT_LIST_DIR}/store_commands.cpp)
  add_library(orvane::cli_store ALIAS orvane_cli_store)
  target_include_directories(orvane_cli_store PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # No Qt: the store and the library are plain C++ on SQLite.
  target_link_libraries(orvane_cli_store PUBLIC orvane::settings PRIVATE orvane::warnings)
endif()
