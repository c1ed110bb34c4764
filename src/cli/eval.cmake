# orvane-eval: compiles an equation, prints its status and program listing, and
# evaluates it at points given on the command line. Links only the expression language.
add_executable(orvane-eval ${CMAKE_CURRENT_LIST_DIR}/eval_main.cpp)
target_link_libraries(orvane-eval PRIVATE orvane::expression orvane::warnings)
