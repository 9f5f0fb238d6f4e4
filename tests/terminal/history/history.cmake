# The receive history: its pure parts, its view on its own, and the real
# window against the simulator.
tarvessa_add_test(history_test CORE LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/history_test.cpp
    LIBS tarvessa_history)

tarvessa_add_test(history_view_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HistoryViewAccessibleTest.cpp
    LIBS tarvessa_history_view)

tarvessa_add_test(history_window_tests LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HistoryWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
target_compile_definitions(history_window_tests PRIVATE
    TARVESSA_SIM_PATH="$<TARGET_FILE:tarvessa-sim>")
add_dependencies(history_window_tests tarvessa-sim)
