# Sending beyond "Send Data": the pure parts compiled in directly, the file
# sender against a slow pseudo-terminal, and the real window.
tarvessa_add_test(sending_logic_test LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sending_logic_test.cpp
            ${CMAKE_SOURCE_DIR}/terminal/LineEnding.cpp
            ${CMAKE_SOURCE_DIR}/terminal/SendChecks.cpp
            ${CMAKE_SOURCE_DIR}/terminal/SendHistory.cpp
            ${CMAKE_SOURCE_DIR}/terminal/SendSchedule.cpp
            ${CMAKE_SOURCE_DIR}/terminal/TransferRate.cpp
    LIBS Qt6::Core ZLIB::ZLIB)

tarvessa_add_test(file_sender_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_sender_test.cpp
    LIBS tarvessa_terminal Qt6::Test)

tarvessa_add_test(terminal_sending_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SendingWindowTest.cpp
    LIBS tarvessa_terminal tarvessa_notice Qt6::Test)
