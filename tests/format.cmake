# Every C++ file under src/ and tests/ in the house format (.clang-format), as
# `clang-format --dry-run -Werror` sees it. Run by ctest as the test "format":
#   cmake -DCLANG_FORMAT=clang-format -DSOURCE_DIR=<checkout> -P tests/format.cmake
# To put a file right: clang-format -i FILE.
if(NOT CLANG_FORMAT OR NOT SOURCE_DIR)
  message(FATAL_ERROR "format: CLANG_FORMAT and SOURCE_DIR must be given")
endif()
file(GLOB_RECURSE files
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h)
list(SORT files)
set(unformatted 0)
foreach(file IN LISTS files)
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${file}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE problems)
  if(NOT rc EQUAL 0)
    math(EXPR unformatted "${unformatted} + 1")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    message(STATUS "format: ${name} is not in the house format (clang-format -i ${name})")
  endif()
endforeach()
if(unformatted GREATER 0)
  message(FATAL_ERROR "format: ${unformatted} files differ from clang-format's layout")
endif()
list(LENGTH files count)
message(STATUS "format: ${count} files in the house format")
