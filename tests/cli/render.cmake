# Tests of orvane-render: they run the built program.
if(TARGET orvane-render)
  add_executable(orvane_render_tests ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp)
  target_link_libraries(orvane_render_tests PRIVATE GTest::gtest_main util orvane::warnings)
  target_compile_definitions(orvane_render_tests PRIVATE ORVANE_RENDER_PATH="$<TARGET_FILE:orvane-render>")
  add_dependencies(orvane_render_tests orvane-render)
  # Each test gives the program a store file and a temporary folder of its own.
  gtest_discover_tests(orvane_render_tests
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/render-tests-unused.sqlite")
endif()
