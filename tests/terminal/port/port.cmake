# The port row: its lists and the open port's texts as pure code; Close COM's
# tooltip, the device's loss and return, and the other wires' menu on the real
# window.
tarvessa_add_test(port_choices_test CORE LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_choices_test.cpp
    LIBS tarvessa_port)

tarvessa_add_test(port_summary_test CORE LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_summary_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/modem_lines_text_test.cpp
    LIBS tarvessa_port)

tarvessa_add_test(close_com_tip_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CloseComTipTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

tarvessa_add_test(terminal_device_loss_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceLossTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
target_compile_definitions(terminal_device_loss_tests PRIVATE
    TARVESSA_SIM_PATH="$<TARGET_FILE:tarvessa-sim>")
add_dependencies(terminal_device_loss_tests tarvessa-sim)

tarvessa_add_test(terminal_port_lines_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PortLinesWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
