# Widgets every feature's view uses, on their own.
tarvessa_add_test(terminal_widgets_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditMenuTest.cpp
    LIBS tarvessa_widgets Qt6::Test)
