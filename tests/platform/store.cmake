# Tests of the settings store, the .reg importer and the exporter.
if(NOT TARGET orvane_platform_tests)
  add_executable(orvane_platform_tests)
  target_link_libraries(orvane_platform_tests PRIVATE orvane::platform GTest::gtest_main orvane::warnings)
  gtest_discover_tests(orvane_platform_tests)
endif()
target_sources(orvane_platform_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/store_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/reg_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg_import_test.cpp)
target_link_libraries(orvane_platform_tests PRIVATE orvane::platform SQLite::SQLite3 GTest::gtest_main)
