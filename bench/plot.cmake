# Speed of the whole plot engine with a counting device, F through CEquation and through
# the same functions in C++. Built in every build (CI builds it under sanitizers too) but
# run only by hand, from a Release build:  build/bin/orvane_plot_bench [--quick]
add_executable(orvane_plot_bench ${CMAKE_CURRENT_LIST_DIR}/plot_bench.cpp)
target_include_directories(orvane_plot_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(orvane_plot_bench PRIVATE orvane::plot orvane::expression orvane::warnings)
