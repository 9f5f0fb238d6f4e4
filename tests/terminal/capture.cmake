# Capture of received blocks: the file formats, the background writer, and
# the real window capturing from a pseudo-terminal.
tarvessa_add_test(terminal_capture_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CaptureTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/CaptureWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
