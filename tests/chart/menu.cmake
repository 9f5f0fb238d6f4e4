# The chart's context menu: the copied table as pure code, and the menu on the
# real window.
tarvessa_add_test(chart_table_test LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_table_test.cpp
    LIBS tarvessa_chart)

tarvessa_add_test(chart_menu_tests LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartMenuTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)
