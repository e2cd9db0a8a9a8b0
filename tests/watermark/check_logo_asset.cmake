# Redraws the logo with its generator and compares it with the committed asset byte for byte:
# catches an asset edited by hand (or a generator changed without redrawing the asset).
# Arguments: -DPYTHON=... -DSCRIPT=... -DASSET=... -DOUTPUT=...
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SCRIPT} failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ASSET} ${OUTPUT} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${ASSET} is not what ${SCRIPT} draws")
endif()
