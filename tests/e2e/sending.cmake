add_test(NAME e2e.SendKeys
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/send_keys.sh $<TARGET_FILE:tarvessa>
                 $<TARGET_FILE:tarvessa-sim> ${CMAKE_BINARY_DIR}/e2e-send-keys)
set_tests_properties(e2e.SendKeys PROPERTIES LABELS e2e TIMEOUT 120 RUN_SERIAL TRUE
                     SKIP_RETURN_CODE 77)
