# The chart: sampling and the copied table as pure code; the waveform and the
# chart's menu on the real window.
tarvessa_add_test(sampling_test CORE LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampling_test.cpp
    LIBS tarvessa_chart)

tarvessa_add_test(chart_table_test CORE LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_table_test.cpp
    LIBS tarvessa_chart)

tarvessa_add_test(chart_window_tests LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartWindowTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

tarvessa_add_test(chart_menu_tests LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartMenuTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

# The rolling ways of plotting: rings, samples across blocks, text lines and
# the CSV as pure code; on the real window against the simulator.
tarvessa_add_test(stream_plot_test CORE LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_plot_test.cpp
    LIBS tarvessa_chart)

tarvessa_add_test(chart_stream_tests LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartStreamTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
target_compile_definitions(chart_stream_tests PRIVATE
    TARVESSA_SIM_PATH="$<TARGET_FILE:tarvessa-sim>")
add_dependencies(chart_stream_tests tarvessa-sim)
