# vexlink --version prints the component version on its first line and exits 0.
execute_process(COMMAND ${CLI} --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^3\\.0\\.0\\.278\n")
  message(FATAL_ERROR "vexlink --version: exit ${rc}, printed '${out}'")
endif()
