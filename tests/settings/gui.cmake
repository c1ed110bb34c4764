# Tests of the settings dialogs, on the offscreen platform.
add_executable(orvane_small_dialogs_tests ${CMAKE_CURRENT_LIST_DIR}/small_dialogs_test.cpp)
set_target_properties(orvane_small_dialogs_tests PROPERTIES AUTOMOC ON)
target_include_directories(orvane_small_dialogs_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(orvane_small_dialogs_tests PRIVATE orvane::settings_gui Qt6::Test orvane::warnings)
add_test(NAME orvane_small_dialogs_tests COMMAND orvane_small_dialogs_tests)
set_tests_properties(orvane_small_dialogs_tests PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/unused-registry.sqlite"
  TIMEOUT 120)
