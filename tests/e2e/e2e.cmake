add_test(NAME e2e.RealWindow
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/end_to_end.sh $<TARGET_FILE:tarvessa>
                 $<TARGET_FILE:tarvessa-sim> ${CMAKE_BINARY_DIR}/e2e)
set_tests_properties(e2e.RealWindow PROPERTIES LABELS e2e TIMEOUT 120 RUN_SERIAL TRUE
                     SKIP_RETURN_CODE 77)

# Runs a command with its standard output and error on a Unix socket.
add_executable(on_socket ${CMAKE_CURRENT_LIST_DIR}/on_socket.cpp)
set_target_properties(on_socket PROPERTIES AUTOMOC OFF AUTOUIC OFF)
add_test(NAME e2e.RunScriptOnSocket
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_script.sh ${CMAKE_BINARY_DIR}
                 $<TARGET_FILE:on_socket> ${CMAKE_BINARY_DIR}/e2e-run)
set_tests_properties(e2e.RunScriptOnSocket PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE
                     SKIP_RETURN_CODE 77)

add_test(NAME e2e.CaptureFlood
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/capture_flood.sh $<TARGET_FILE:tarvessa>
                 $<TARGET_FILE:tarvessa-sim> ${CMAKE_BINARY_DIR}/e2e-capture)
set_tests_properties(e2e.CaptureFlood PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE
                     SKIP_RETURN_CODE 77)

add_test(NAME e2e.Accessibility
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/accessibility.sh $<TARGET_FILE:tarvessa>
                 $<TARGET_FILE:tarvessa-sim> ${CMAKE_BINARY_DIR}/e2e-a11y)
set_tests_properties(e2e.Accessibility PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE
                     SKIP_RETURN_CODE 77)

add_test(NAME e2e.PortLines
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/port_lines.sh $<TARGET_FILE:tarvessa>
                 $<TARGET_FILE:tarvessa-sim> ${CMAKE_BINARY_DIR}/e2e-lines)
set_tests_properties(e2e.PortLines PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE
                     SKIP_RETURN_CODE 77)
