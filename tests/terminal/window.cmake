tarvessa_add_test(terminal_window_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PortHandlersTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TypedBoxesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/LongTextsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/WhatIsSeenTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SendReceiveTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/AreaSumsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/CalculatorWindowTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FramePacingTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

tarvessa_add_test(terminal_device_loss_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceLossTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
target_compile_definitions(terminal_device_loss_tests PRIVATE
    TARVESSA_SIM_PATH="$<TARGET_FILE:tarvessa-sim>")
add_dependencies(terminal_device_loss_tests tarvessa-sim)

tarvessa_add_test(terminal_rate_zero_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RateZeroWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

tarvessa_add_test(terminal_glyph_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlyphInkTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

tarvessa_add_test(terminal_port_lines_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PortLinesWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
