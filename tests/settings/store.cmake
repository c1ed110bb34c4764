# Tests of the registry functions, the surface library, the first-run seeding and the
# seed library, and of several processes on one store.
if(NOT TARGET orvane_settings_tests)
  add_executable(orvane_settings_tests)
  target_link_libraries(orvane_settings_tests PRIVATE orvane::settings GTest::gtest_main orvane::warnings)
  gtest_discover_tests(orvane_settings_tests)
endif()

# The child process of the multi-process tests.
add_executable(orvane_store_writer ${CMAKE_CURRENT_LIST_DIR}/store_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/writer_record.h)
target_include_directories(orvane_store_writer PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvane_store_writer PRIVATE orvane::settings orvane::warnings)

target_sources(orvane_settings_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_library_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/first_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_processes_test.cpp)
target_include_directories(orvane_settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
target_link_libraries(orvane_settings_tests PRIVATE orvane::settings orvane::expression GTest::gtest_main)
add_dependencies(orvane_settings_tests orvane_store_writer)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/store_processes_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "ORVANE_STORE_WRITER=\"$<TARGET_FILE:orvane_store_writer>\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/first_run_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "ORVANE_SEED_LIBRARY=\"${PROJECT_SOURCE_DIR}/data/orvane.reg\"")
