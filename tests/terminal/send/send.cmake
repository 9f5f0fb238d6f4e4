# Sending beyond "Send Data": the pure parts, the file sender against a slow
# pseudo-terminal, and the real window.
tarvessa_add_test(sending_logic_test CORE LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sending_logic_test.cpp
    LIBS tarvessa_send)

tarvessa_add_test(file_sender_tests CORE LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_sender_test.cpp
    LIBS tarvessa_send Qt6::Test)

tarvessa_add_test(terminal_sending_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SendingWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
