# Tests of the Qt half of the platform layer, on the offscreen platform.
foreach(name dialog_builder data_exchange)
  add_executable(orvane_${name}_tests ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
  set_target_properties(orvane_${name}_tests PROPERTIES AUTOMOC ON)
  target_include_directories(orvane_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(orvane_${name}_tests PRIVATE orvane::platform_gui Qt6::Test orvane::warnings)
  add_test(NAME orvane_${name}_tests COMMAND orvane_${name}_tests)
  set_tests_properties(orvane_${name}_tests PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/unused-registry.sqlite"
    TIMEOUT 120)
endforeach()
