# Capture of received blocks: the file formats and the background writer as
# pure code, and the real window capturing from a pseudo-terminal.
tarvessa_add_test(capture_test CORE LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CaptureTest.cpp
    LIBS tarvessa_capture Qt6::Test)

tarvessa_add_test(terminal_capture_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CaptureWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
