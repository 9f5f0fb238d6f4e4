# The port row's lists as pure code.
tarvessa_add_test(port_choices_test LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_choices_test.cpp
    LIBS tarvessa_port)
