# Executes the notebook of docs/ as a user would (jupyter nbconvert --execute), into a
# folder of the build tree: any cell that raises fails the test. Jupyter's own files (the
# kernel's connection file, IPython's profile) stay in that folder too.
cmake_minimum_required(VERSION 3.25)
get_filename_component(name "${NOTEBOOK}" NAME_WE)
string(RANDOM LENGTH 8 run)
set(out "${CMAKE_CURRENT_BINARY_DIR}/notebook-${run}")
file(MAKE_DIRECTORY "${out}")
set(ENV{JUPYTER_RUNTIME_DIR} "${out}/runtime")
set(ENV{JUPYTER_DATA_DIR} "${out}/data")
set(ENV{IPYTHONDIR} "${out}/ipython")
set(ENV{ORVANE_REGISTRY} "${out}/registry.sqlite")
execute_process(
  COMMAND "${PYTHON}" -m nbconvert --to notebook --execute
    --ExecutePreprocessor.timeout=600 --ExecutePreprocessor.kernel_name=python3
    --output-dir "${out}" --output "${name}" "${NOTEBOOK}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT rc EQUAL 0)
  file(REMOVE_RECURSE "${out}")
  message(FATAL_ERROR "the notebook ${NOTEBOOK} failed:\n${output}")
endif()
file(READ "${out}/${name}.ipynb" executed)
string(FIND "${executed}" "image/png" picture)
file(REMOVE_RECURSE "${out}")
if(picture EQUAL -1)
  message(FATAL_ERROR "the notebook ran but showed no picture")
endif()
message(STATUS "the notebook ran, every cell, and showed its pictures")
