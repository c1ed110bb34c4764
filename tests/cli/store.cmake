# Tests of the settings-store commands of the command-line tools.
if(TARGET orvane_cli_store)
  add_executable(orvane_cli_store_tests ${CMAKE_CURRENT_LIST_DIR}/store_commands_test.cpp)
  target_include_directories(orvane_cli_store_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
  target_link_libraries(orvane_cli_store_tests PRIVATE orvane::cli_store GTest::gtest_main orvane::warnings)
  gtest_discover_tests(orvane_cli_store_tests)
endif()
