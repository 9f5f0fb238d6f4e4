tarvessa_add_test(chart_window_tests LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

# The rolling ways of plotting on the real window, against the simulator.
tarvessa_add_test(chart_stream_tests LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartStreamTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
target_compile_definitions(chart_stream_tests PRIVATE
    TARVESSA_SIM_PATH="$<TARGET_FILE:tarvessa-sim>")
add_dependencies(chart_stream_tests tarvessa-sim)
