# Command-line tests of orvane-eval: each case runs the program and checks its exit
# status, standard output and standard error (see eval_cli_check.cmake).
function(orvane_eval_test name expected_rc stdout_regex stderr_regex)
  add_test(NAME cli.eval.${name}
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:orvane-eval>
      -DEXPECTED_RC=${expected_rc}
      "-DSTDOUT_REGEX=${stdout_regex}"
      "-DSTDERR_REGEX=${stderr_regex}"
      "-DARGS=${ARGN}"
      -P ${CMAKE_CURRENT_LIST_DIR}/eval_cli_check.cmake)
endfunction()

orvane_eval_test(listing_and_values 0
  "^Ok\n0000: x;\n0001: \\^2;\n0002: y;\n0003: \\^2;\n0004: \\+;\n0005: c1;\n0006: -;\nF\\(3, 4, 0\\) = 21\nF\\(-1, 0.5, 2\\) = -2.75\n$"
  "^$"
  --equation x^2+y^2-c1 --c1 4 3,4,0 -1,0.5,2)
orvane_eval_test(constants_as_expressions 0
  "F\\(3, 1, 0\\) = 5\n$" "^$"
  --no-listing "--equation=c1 - y" "--c1=x*2" 3,1,0)
orvane_eval_test(guards 0
  "^Ok\nF\\(0, 0, 0\\) = 1e\\+10\n$" "^$"
  --no-listing -f x/0 -- 0,0,0)
orvane_eval_test(compile_error 2
  "^$" "^\\[F @ Col:3\\] Missing closing parenthesis\n$"
  --equation "(x" 1,2,3)
orvane_eval_test(constant_error 2
  "^$" "^\\[C2 @ Col:2\\] C2 cannot use C3\n$"
  --equation x --c2 c3)
orvane_eval_test(no_equation 2
  "^$" "no equation given"
  1,2,3)
orvane_eval_test(bad_point 2
  "^$" "'1,2' is not a point"
  --equation x 1,2)
orvane_eval_test(unknown_option 2
  "^$" "unknown option '--c9'"
  --equation x --c9 1)
orvane_eval_test(missing_value 2
  "^$" "option '--c1' needs a value"
  --equation x --c1)
orvane_eval_test(help 0
  "Usage: orvane-eval --equation F" "^$"
  --help)
