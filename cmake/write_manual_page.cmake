# Writes a manual page from its source: @PROJECT_VERSION@ becomes VERSION and the line
# @OPTIONS@ the option list that TOOL prints for PROGRAM. Run as: cmake -DTOOL=...
# -DPROGRAM=... -DVERSION=... -DINPUT=... -DOUTPUT=... -P this file.
execute_process(COMMAND ${TOOL} ${PROGRAM} OUTPUT_VARIABLE options RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} ${PROGRAM} exited with ${rc}")
endif()
file(READ ${INPUT} page)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@OPTIONS@\n" "${options}" page "${page}")
file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
