# The chart's ways of plotting on the real window: CPU per text line beside
# "Each block", and the redraw of a 100 000 x 8 rolling window.
add_executable(plot_bench ${CMAKE_CURRENT_LIST_DIR}/plot_bench.cpp)
target_link_libraries(plot_bench PRIVATE tarvessa_window tarvessa_notice)
