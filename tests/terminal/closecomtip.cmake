# Close COM's tooltip: its text as pure code, and the real window's counts.
tarvessa_add_test(port_summary_test LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_summary_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/modem_lines_text_test.cpp
    LIBS tarvessa_port)

tarvessa_add_test(close_com_tip_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CloseComTipTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
