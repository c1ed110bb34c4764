# Speed of the expression language: point-by-point Evaluate(), EvaluateBatch(), muParser
# (when Debian's libmuparser-dev is there) and the same expressions written in C++,
# printed side by side. Built in every build (CI builds it under sanitizers too) but run
# only by hand, from a Release build:  build/bin/orvane_expression_bench
add_executable(orvane_expression_bench
  ${CMAKE_CURRENT_LIST_DIR}/expression_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expression_cases.h
  ${CMAKE_CURRENT_LIST_DIR}/expression_reference.h)
target_include_directories(orvane_expression_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(orvane_expression_bench PRIVATE orvane::expression orvane::warnings)

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MUPARSER QUIET IMPORTED_TARGET muparser)
endif()
if(MUPARSER_FOUND)
  target_link_libraries(orvane_expression_bench PRIVATE PkgConfig::MUPARSER)
  target_compile_definitions(orvane_expression_bench PRIVATE ORVANE_BENCH_MUPARSER=1)
else()
  message(STATUS "muparser not found: the expression benchmark leaves out its columns")
endif()
